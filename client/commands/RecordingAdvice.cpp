/*
 * Checks recording options around a capture, with three functions that share no state and read
 * only their arguments. One collects one sentence per setting that cannot take effect as given.
 * One throws UsageError for a negative pre-roll or post-roll. After a stop, the third reports
 * trades whose post-roll was cut short.
 */
#include "client/commands/RecordingAdvice.h"

#include <fmt/format.h>

#include <cmath>

#include "client/commands/CommandLine.h"

namespace halvex::client {

std::vector<std::string> recordingWarnings(const RecordingOptions& o) {
    std::vector<std::string> warnings;
    const bool onTrade = o.recordMode == "on-trade";
    // The on-trade case comes first, and when it fires the pre-roll-versus-buffer comparison is
    // skipped, so at most one pre-roll warning appears.
    if (onTrade && o.preRollSeconds > 0) {
        warnings.push_back(fmt::format("--pre-roll {:g} has no effect with --mode on-trade: nothing is recorded "
                                       "before a mark.",
                                       o.preRollSeconds));
    } else if (o.preRollSeconds > o.bufferSeconds) {
        warnings.push_back(fmt::format("--pre-roll {:g} is longer than --buffer-seconds {:g}: a trade keeps at most "
                                       "{:g} s before its mark.",
                                       o.preRollSeconds, o.bufferSeconds, o.bufferSeconds));
    }
    if (o.segmentSeconds > o.bufferSeconds) {
        warnings.push_back(fmt::format("--segment-seconds {:g} is longer than --buffer-seconds {:g}: the buffer "
                                       "holds at least one whole segment, so it keeps about {:g} s.",
                                       o.segmentSeconds, o.bufferSeconds, o.segmentSeconds));
    }
    // The isfinite test keeps NaN out, since NaN never equals its own rounding and would otherwise
    // always warn; 29.97 rounds to 30 and does warn.
    if (std::isfinite(o.fps) && o.fps != std::round(o.fps)) {
        warnings.push_back(fmt::format("--fps {:g} is recorded as {:g}: the helper records whole frame rates.", o.fps,
                                       std::round(o.fps)));
    }
    return warnings;
}

void refuseImpossibleRecording(const RecordingOptions& o) {
    if (o.postRollSeconds < 0) throw UsageError("--post-roll must be 0 or more seconds.");
    if (o.preRollSeconds < 0) throw UsageError("--pre-roll must be 0 or more seconds.");
}

std::vector<std::string> cutPostRollNotes(const std::vector<EndedTrade>& trades, double stoppedAt) {
    std::vector<std::string> notes;
    for (const EndedTrade& trade : trades) {
        // This is the part of the post-roll that lies after the stop: a trade ended at 100 with a
        // 30 s post-roll, stopped at 112, is missing 18 s.
        const double missing = trade.endedAt + trade.postRollSeconds - stoppedAt;
        // The 0.05 s tolerance keeps trades whose post-roll finished at or just before the stop
        // out of the notes.
        if (missing <= 0.05) continue;
        // The time already spent in the post-roll is clamped at 0 for a stop that comes before the
        // trade's end time.
        notes.push_back(fmt::format("Trade \"{}\" stopped {:.1f} s into its {:g} s post-roll: its clip ends {:.1f} s "
                                    "early.",
                                    trade.sessionId, std::max(0.0, stoppedAt - trade.endedAt), trade.postRollSeconds,
                                    missing));
    }
    return notes;
}

}  // namespace halvex::client
