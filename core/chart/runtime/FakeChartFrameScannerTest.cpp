/*
 * Plays one script from start to end: a reading that leaves memories, a failure, then the default.
 * It then checks each scan's recorded call. The recorded memories show hand-over: the first call
 * saw empty memories, and the later two saw what the first scan wrote, since the failure wrote
 * nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/chart/runtime/FakeChartFrameScanner.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;
using ::testing::HasSubstr;

// A detected reading on the first side only, with `passes` as the scan's pass count, so the
// scripted and default results compare unequal.
ChartPlatformScan scanWithPosition(double position, std::int64_t passes) {
    ChartClassification reading;
    reading.observation.detected = true;
    reading.observation.position = position;
    return {reading, std::nullopt, passes};
}

TEST(FakeChartFrameScanner, PlaysItsScriptInOrderThenTheDefaultAndRecordsEachScan) {
    FakeChartFrameScanner scanner;
    // The default holds position 0 with 0 passes, which tells it apart from the scripted reading.
    scanner.setDefault(scanWithPosition(0, 0));
    ChartScanMemories remembered;
    remembered.tradingView.recordSighting(ChartDetectionMemory::Sighting{});
    scanner.script({scanWithPosition(1, 2), remembered});
    scanner.scriptFailure("recogniser failed");

    ChartWorkingFrame frame;
    frame.pixelFrame.width = 640;
    ChartScanMemories memories;
    EXPECT_EQ(scanner.scan(frame, 10, ChartPlatformPlan::tradingView, memories, std::nullopt), scanWithPosition(1, 2));
    EXPECT_EQ(memories, remembered);
    // The failure is recorded before it throws, so it appears as the second call with the plan it
    // was given.
    EXPECT_THAT([&] { scanner.scan(frame, 11, ChartPlatformPlan::both, memories, std::nullopt); },
                ThrowsMessage<std::runtime_error>(HasSubstr("recogniser failed")));
    EXPECT_EQ(scanner.scan(frame, 12, ChartPlatformPlan::wealthCharts, memories, std::nullopt), scanWithPosition(0, 0));
    // The first call leaves memoriesGiven and windowTitle at their defaults, matching the empty
    // memories passed in. The frame width of 640 is recorded from the working frame on every call.
    EXPECT_THAT(scanner.calls(), ElementsAre(FakeChartFrameScanner::Call{10, ChartPlatformPlan::tradingView, 640},
                                             FakeChartFrameScanner::Call{11, ChartPlatformPlan::both, 640, remembered},
                                             FakeChartFrameScanner::Call{12, ChartPlatformPlan::wealthCharts, 640, remembered}));
}

}  // namespace
}  // namespace halvex
