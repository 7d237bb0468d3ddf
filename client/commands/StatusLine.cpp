/*
 * Builds the record command's live status line. `statusLineFields` turns a capture status, the
 * elapsed time, an optional open trade and an optional chart watcher status into ordered fields.
 * `fitStatusLine` joins the leading fields that fit a terminal width, counting UTF-8 code points
 * rather than bytes. `formatStatusLine` passes npos as the width, so every field is kept.
 */
#include "client/commands/StatusLine.h"

#include <fmt/format.h>

namespace halvex::client {
namespace {

constexpr const char* separator = "  ";

// Code points, which is what a terminal shows for the text of this line (no wide or combining
// characters appear in it).
std::size_t cells(const std::string& text) {
    std::size_t count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "été", five bytes,
    // counts as 3.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string firstCells(const std::string& text, std::size_t wanted) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Cuts before the byte that starts code point number `wanted` (counting from 0), so the
        // result holds exactly `wanted` code points and no multibyte sequence is split; shorter
        // text is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == wanted) return text.substr(0, i);
    }
    return text;
}

}  // namespace

std::vector<std::string> statusLineFields(const CaptureStatus& status, double elapsedSeconds,
                                          const std::optional<std::string>& openTrade,
                                          const std::optional<ChartWatcherStatus>& watcher) {
    // A negative elapsed time becomes 0 and fractions are truncated: 3725.4 s prints as 01:02:05.
    const auto elapsed = static_cast<long long>(elapsedSeconds < 0 ? 0 : elapsedSeconds);
    std::vector<std::string> fields{
        fmt::format("{:<9}", rawValue(status.phase)),
        fmt::format("{:02}:{:02}:{:02}", elapsed / 3600, elapsed / 60 % 60, elapsed % 60),
        fmt::format("{:5.1f} fps", status.measuredFps),
    };
    if (openTrade) fields.push_back("trade " + *openTrade);
    if (status.stalled) fields.emplace_back("STALLED");
    if (watcher) {
        std::string chart = fmt::format("chart {}", watcher->phase);
        if (watcher->currentPosition) chart += fmt::format(" {:+g}", *watcher->currentPosition);
        // The hit count appears only once a scan has completed, so a new watcher never shows "0 of
        // 0".
        if (watcher->scansCompleted > 0) {
            chart += fmt::format(", {} of {} scans hit", watcher->positiveScans, watcher->scansCompleted);
        }
        if (watcher->ocrErrors > 0) chart += fmt::format(", {} failed", watcher->ocrErrors);
        fields.push_back(chart);
    }
    fields.push_back(fmt::format("{} segments", status.segmentCount));
    fields.push_back(fmt::format("{:.1f} s retained", status.retainedSeconds));
    fields.push_back(fmt::format("{} dropped", status.framesDropped));
    fields.push_back(fmt::format("{} restarts", status.restartCount));
    return fields;
}

std::string formatStatusLine(const CaptureStatus& status, double elapsedSeconds, const std::optional<std::string>& openTrade,
                             const std::optional<ChartWatcherStatus>& watcher) {
    return fitStatusLine(statusLineFields(status, elapsedSeconds, openTrade, watcher), std::string::npos);
}

std::string fitStatusLine(const std::vector<std::string>& fields, std::size_t columns) {
    // npos means no limit; any other width keeps its last column free, and zero columns leaves no
    // room at all.
    const std::size_t room = columns == std::string::npos ? columns : (columns > 0 ? columns - 1 : 0);
    std::string line;
    std::size_t used = 0;
    for (const auto& field : fields) {
        const std::size_t needed = (line.empty() ? 0 : cells(separator)) + cells(field);
        // Stops at the first field that does not fit, so a shorter field further on is never moved
        // forward out of order.
        if (used + needed > room) {
            // When even the first field is too wide it is cut to the room left: 5 columns give
            // room 4, so "in-trade" becomes "in-t".
            if (line.empty()) line = firstCells(field, room);
            break;
        }
        if (!line.empty()) line += separator;
        line += field;
        used += needed;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();  // the phase is padded for a steady line
    return line;
}

}  // namespace halvex::client
