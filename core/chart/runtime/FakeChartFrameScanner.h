#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/chart/runtime/ChartFrameScanner.h"

namespace halvex {

// A scanner for watcher tests: each scan takes the next scripted reading (or failure) in order, the
// default reading once the script is used up, and is recorded with its time and plan. A reading can
// carry the memories the scan leaves behind.
class FakeChartFrameScanner : public ChartFrameScanner {
public:
    struct Reading {
        ChartPlatformScan scan;
        std::optional<ChartScanMemories> memoriesAfter;  // written into the caller's memories
    };
    struct Call {
        double observedAt = 0;
        ChartPlatformPlan plan = ChartPlatformPlan::tradingView;
        std::int64_t frameWidth = 0;
        ChartScanMemories memoriesGiven;  // what the caller handed in
        std::optional<std::string> windowTitle;

        bool operator==(const Call&) const = default;
    };

    void setDefault(ChartPlatformScan scan);
    void script(Reading reading);
    void scriptFailure(std::string description);

    ChartPlatformScan scan(const ChartWorkingFrame& frame, double observedAt, ChartPlatformPlan plan,
                           ChartScanMemories& memories, const std::optional<std::string>& windowTitle) override;

    std::vector<Call> calls() const;

private:
    mutable std::mutex lock_;
    ChartPlatformScan default_;
    std::deque<std::variant<Reading, std::string>> script_;
    std::vector<Call> calls_;
};

}  // namespace halvex
