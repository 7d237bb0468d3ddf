/*
 * Tests the host beside the capture engine fixture, using fake watchers. The cases cover the idle
 * status, start and frame delivery, report forwarding, restart and stop, the unsupported status
 * for a display, and the end of a capture. The sink appends under a mutex because reports can
 * arrive on watcher threads. Draining with reports() lets each check see only the events since the
 * previous drain.
 */
#include "helper/commands/ChartWatcherHost.h"

#include <mutex>
#include <vector>

#include "core/capture/engine/CaptureEngineTestFixture.h"
#include "core/chart/runtime/FakeChartFrameWatcher.h"

namespace halvex::testing {
namespace {

// This is the status every fake watcher reports: phase watching, source eligible, all other fields
// default.
ChartWatcherStatus watching() {
    ChartWatcherStatus status;
    status.phase = ChartWatcherStatus::phaseWatching;
    status.sourceEligible = true;
    return status;
}

// The engine's fixture with a host beside it, as the helper connects them.
class ChartWatcherHostTest : public CaptureEngineTest {
protected:
    std::vector<ChartWatcherEvent> reports() {
        std::lock_guard guard(reportLock);
        // The drain hands back everything reported so far and leaves the vector empty for the next
        // check.
        return std::exchange(reported, {});
    }

    FakeChartFrameWatchers watchers{watching()};
    std::mutex reportLock;
    std::vector<ChartWatcherEvent> reported;
    // The host is declared after the fakes and the report vector, so it is destroyed before them.
    // Its destructor therefore stops a running watcher while the sink's vector and mutex still
    // exist.
    ChartWatcherHost host{watchers.factory(), [this](const ChartWatcherEvent& event) {
                              std::lock_guard guard(reportLock);
                              reported.push_back(event);
                          }};
};

TEST_F(ChartWatcherHostTest, AWatcherSeesEveryFrameOfItsWindowAndItsReportsReachTheSink) {
    makeAndStart();
    // Before any start: the stopped default for this TradingView window, without a report.
    const auto idle = host.status(engine.get());
    EXPECT_EQ(idle.phase, "stopped");
    EXPECT_TRUE(idle.sourceEligible);
    EXPECT_EQ(idle.sourceAppName, "TradingView");
    EXPECT_EQ(idle.scanIntervalMilliseconds, 750);
    EXPECT_EQ(idle.closeConfirmations, 4);
    EXPECT_TRUE(reports().empty());

    ChartWatcherConfiguration configuration;
    configuration.scanIntervalMilliseconds = 500;
    const auto started = host.start(*engine, configuration);
    EXPECT_EQ(started.phase, "watching");
    EXPECT_EQ(started.scanIntervalMilliseconds, 500);
    // start emits its own status exactly once, even though the watcher itself reported nothing.
    EXPECT_EQ(reports(), (std::vector<ChartWatcherEvent>{started}));
    ASSERT_EQ(watchers.made().size(), 1u);
    const auto watcher = watchers.made()[0];
    // The window identity given to the factory comes from the engine's selected source in the
    // fixture.
    EXPECT_EQ(watcher->window(), (ChartWatchedWindow{"window:7", "TradingView", "Chart"}));

    frame(0);
    frame(0.5);
    // Frames sent at offsets 0 and 0.5 must reach the watcher with those offsets added to the
    // fixture's start time.
    EXPECT_EQ(watcher->offeredAt(), (std::vector<double>{startEpoch, startEpoch + 0.5}));
    ChartPositionEvent position;
    position.position = 2;
    watcher->report(position);
    watcher->report(ChartWatcherScanFailure{"recogniser failed"});
    EXPECT_EQ(reports(), (std::vector<ChartWatcherEvent>{position, ChartWatcherScanFailure{"recogniser failed"}}));
    // While the watcher runs, its reports do not change the status the host answers, which is
    // still the one from start.
    EXPECT_EQ(host.status(engine.get()), started);
    EXPECT_EQ(host.diagnostics(engine.get()).detectorVersion, "fake-watcher");

    // Starting again replaces the watcher; stopping keeps the final status without a report, and
    // the stopped watcher is offered no more frames.
    host.start(*engine, {});
    EXPECT_TRUE(watcher->stopped());
    ASSERT_EQ(watchers.made().size(), 2u);
    // This drains the restart's report, so the final empty check covers only what stop and the
    // late frame produce.
    reports();
    const auto final = host.stop(engine.get());
    EXPECT_EQ(final.phase, "stopped");
    EXPECT_TRUE(watchers.made()[1]->stopped());
    EXPECT_EQ(host.status(engine.get()), final);
    EXPECT_EQ(host.diagnostics(engine.get()).status, final);
    // The frame arrives after stop has detached the observer, so the second watcher's offered list
    // must stay empty.
    frame(1.0);
    EXPECT_TRUE(watchers.made()[1]->offeredAt().empty());
    EXPECT_TRUE(reports().empty());
}

TEST_F(ChartWatcherHostTest, ADisplayIsNoChartWindowAndGetsTheUnsupportedStatus) {
    // A display source is not a chart window, so no watcher may be made for it.
    make({}, 64, 36, "display");
    engine->start();
    ChartWatcherConfiguration configuration;
    configuration.platform = ChartPlatformSetting::wealthcharts;
    const auto refused = host.start(*engine, configuration);
    EXPECT_EQ(refused.phase, "unsupported");
    // The refusal still carries the platform resolved from the requested setting.
    EXPECT_EQ(refused.resolvedPlatform, ChartPlatform::wealthcharts);
    EXPECT_TRUE(watchers.made().empty());
    EXPECT_EQ(reports(), (std::vector<ChartWatcherEvent>{refused}));
    EXPECT_EQ(host.status(engine.get()), refused);
    // Stopping with no watcher running replaces the kept unsupported status with the stopped
    // default.
    EXPECT_EQ(host.stop(engine.get()).phase, "stopped");
}

TEST_F(ChartWatcherHostTest, TheEndOfTheCaptureStopsItsWatcherAndWithoutACaptureTheStatusSaysSo) {
    makeAndStart();
    host.start(*engine, {});
    ASSERT_EQ(watchers.made().size(), 1u);
    // The host is told before the engine drains and stops, which is the order the helper uses at
    // the end of a capture.
    host.captureEnding(*engine);
    EXPECT_TRUE(watchers.made()[0]->stopped());
    stopWhileDraining();
    // After the capture, a null engine stands for no capture, and status, stop and diagnostics all
    // answer with noCaptureMessage.
    EXPECT_EQ(host.status(nullptr).message, ChartWatcherHost::noCaptureMessage);
    EXPECT_EQ(host.stop(nullptr).phase, "stopped");
    EXPECT_EQ(host.diagnostics(nullptr).status.message, ChartWatcherHost::noCaptureMessage);
}

}  // namespace
}  // namespace halvex::testing
