#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/capture/CapturePhase.h"

namespace halvex::client {

// Where `record`'s live line goes. On a terminal it is redrawn in place, at most once a second,
// cut to the terminal's width; notices scroll above it. Elsewhere (a file, a pipe) the whole line
// is printed now and then: every five seconds and when the phase changes.
class LiveStatusPrinter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `columns` answers the terminal's width now, 0 when `out` is not a terminal.
    LiveStatusPrinter(std::ostream& out, std::function<std::size_t()> columns, Clock clock = std::chrono::steady_clock::now);

    void status(const std::vector<std::string>& fields, CapturePhase phase);
    void notice(const std::string& line);
    // Leaves the cursor on a fresh line.
    void finish();

private:
    std::ostream& out_;
    std::function<std::size_t()> columns_;
    Clock clock_;
    bool shown_ = false;  // the live line is on screen
    std::string lastLine_;
    std::optional<CapturePhase> lastPhase_;
    std::chrono::steady_clock::time_point lastPrinted_{};
};

}  // namespace halvex::client
