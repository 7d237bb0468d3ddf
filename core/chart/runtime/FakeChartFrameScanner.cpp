#include "core/chart/runtime/FakeChartFrameScanner.h"

#include <stdexcept>

namespace halvex {

void FakeChartFrameScanner::setDefault(ChartPlatformScan scan) {
    std::lock_guard guard(lock_);
    default_ = std::move(scan);
}

void FakeChartFrameScanner::script(Reading reading) {
    std::lock_guard guard(lock_);
    script_.emplace_back(std::move(reading));
}

void FakeChartFrameScanner::scriptFailure(std::string description) {
    std::lock_guard guard(lock_);
    script_.emplace_back(std::move(description));
}

ChartPlatformScan FakeChartFrameScanner::scan(const ChartWorkingFrame& frame, double observedAt,
                                              ChartPlatformPlan plan, ChartScanMemories& memories,
                                              const std::optional<std::string>& windowTitle) {
    // This placeholder only gives the variant a value before it is overwritten under the lock.
    std::variant<Reading, std::string> next = Reading{};
    {
        std::lock_guard guard(lock_);
        // The call is recorded before the script is checked, so default and failing scans are
        // recorded too. The memories are copied as handed in, before any scripted overwrite.
        calls_.push_back({observedAt, plan, frame.pixelFrame.width, memories, windowTitle});
        // An empty script returns the default and leaves the caller's memories untouched.
        if (script_.empty()) return default_;
        next = std::move(script_.front());
        script_.pop_front();
    }
    // A scripted failure throws with its text, and its call stays recorded.
    if (const auto* failure = std::get_if<std::string>(&next)) throw std::runtime_error(*failure);
    auto& reading = std::get<Reading>(next);
    // Memories are replaced wholesale, and only when the reading carries them.
    if (reading.memoriesAfter) memories = *reading.memoriesAfter;
    return reading.scan;
}

std::vector<FakeChartFrameScanner::Call> FakeChartFrameScanner::calls() const {
    std::lock_guard guard(lock_);
    // Returns a copy, so a test can inspect the calls while scans keep appending.
    return calls_;
}

}  // namespace halvex
