/*
 * Implements the two output modes of the live status line, choosing between them on each call from
 * the width callback, with a zero width meaning the output is not a terminal.
 */
#include "client/commands/LiveStatusPrinter.h"

#include "client/commands/StatusLine.h"

namespace halvex::client {

namespace {
constexpr auto redrawInterval = std::chrono::seconds(1);
constexpr auto plainLineInterval = std::chrono::seconds(5);
constexpr const char* clearLine = "\r\033[K";
}  // namespace

LiveStatusPrinter::LiveStatusPrinter(std::ostream& out, std::function<std::size_t()> columns, Clock clock)
    : out_(out), columns_(std::move(columns)), clock_(std::move(clock)) {}

void LiveStatusPrinter::status(const std::vector<std::string>& fields, CapturePhase phase) {
    const auto now = clock_();
    const std::size_t columns = columns_();
    if (columns == 0) {
        // In plain mode a line is printed when the phase differs from the last one printed, when
        // nothing has been printed yet (the zero time point), or when five seconds have passed.
        // lastPhase_ starts empty, so the first call always prints.
        if (phase != lastPhase_ || lastPrinted_ == std::chrono::steady_clock::time_point{} ||
            now - lastPrinted_ >= plainLineInterval) {
            out_ << fitStatusLine(fields, std::string::npos) << std::endl;
            lastPrinted_ = now;
            lastPhase_ = phase;
        }
        return;
    }
    const std::string line = fitStatusLine(fields, columns);
    // A notice cleared the line: it comes back at once. Otherwise a changed line waits its turn.
    if (shown_ && (line == lastLine_ || now - lastPrinted_ < redrawInterval)) return;
    out_ << clearLine << line << std::flush;
    shown_ = true;
    lastLine_ = line;
    lastPrinted_ = now;
}

void LiveStatusPrinter::notice(const std::string& line) {
    // The live line is wiped first so the notice starts at column 0. The next status() call then
    // redraws at once because shown_ is false.
    if (shown_) out_ << clearLine;
    out_ << line << std::endl;
    shown_ = false;
}

void LiveStatusPrinter::finish() {
    // Ends the live line so later output starts on a fresh line; in plain mode shown_ is never
    // set, so nothing is written.
    if (shown_) out_ << "\n" << std::flush;
    shown_ = false;
}

}  // namespace halvex::client
