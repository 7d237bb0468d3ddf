#pragma once

#include <string>
#include <vector>

#include "client/commands/RecordingSession.h"

namespace halvex::client {

// What a person should know about the recording settings before recording starts: settings that
// cannot take effect as given (a pre-roll in on-trade mode or longer than the buffer, a segment
// longer than the buffer, a frame rate the helper rounds). Each is a sentence naming the flags.
std::vector<std::string> recordingWarnings(const RecordingOptions& options);

// The settings that cannot be recorded at all; throws UsageError naming the flag.
void refuseImpossibleRecording(const RecordingOptions& options);

// Trades whose post-roll was still running when recording stopped at `stoppedAt`: their clips end
// early. One sentence per trade, saying by how much.
std::vector<std::string> cutPostRollNotes(const std::vector<EndedTrade>& trades, double stoppedAt);

}  // namespace halvex::client
