#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/chart/reading/ChartDetectionMemory.h"
#include "core/chart/reading/ChartWorkingFrame.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/watcher/ChartPlatformPlan.h"

namespace halvex {

// The carry-forward memory of each platform reader, handed to a scan and written back after it.
struct ChartScanMemories {
    ChartDetectionMemory tradingView;
    ChartDetectionMemory wealthCharts;

    bool operator==(const ChartScanMemories&) const = default;
};

// What one scan read: one classification per platform reader that ran, and how many text
// recognitions the scan actually performed (readers share a recognition of the same image).
struct ChartPlatformScan {
    std::optional<ChartClassification> tradingView;
    std::optional<ChartClassification> wealthCharts;
    std::int64_t visionPasses = 0;

    bool operator==(const ChartPlatformScan&) const = default;
};

// The chart watcher's seam to the chart readers: a working frame in, one reading per platform out.
// The watcher runs its scans through it one at a time on its own queue; a scan may take hundreds of
// milliseconds and may run on any thread, but never two at once for one watcher.
class ChartFrameScanner {
public:
    virtual ~ChartFrameScanner() = default;

    // Reads `frame`, observed at `observedAt` (epoch seconds), with the readers `plan` names,
    // updating the memories of the readers that ran. `windowTitle` is the watched window's name,
    // which a reader may take the symbol from. Throws what a reader throws; the caller then drops
    // the memories it handed in.
    virtual ChartPlatformScan scan(const ChartWorkingFrame& frame, double observedAt, ChartPlatformPlan plan,
                                   ChartScanMemories& memories, const std::optional<std::string>& windowTitle) = 0;
};

}  // namespace halvex
