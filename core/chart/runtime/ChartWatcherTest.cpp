/*
 * Checks ChartWatcher against a scripted fake scanner and a task queue that runs only when told,
 * on a clock that moves only when advanced. This lets admission timing, reported readings,
 * failures, memory hand-over, stopping and platform resolution be traced scan by scan. Times are
 * offered as startEpoch plus seconds and read back the same way. The last two tests use a real
 * serial queue to exercise stop and status from other threads while scans run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/chart/runtime/ChartWatcher.h"
#include "core/chart/runtime/FakeChartFrameScanner.h"
#include "core/support/Clock.h"
#include "core/support/ManualTaskQueue.h"
#include "core/support/SerialQueue.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Added to every offered time. scannedAt subtracts it again, so expectations read as seconds since
// the start.
constexpr double startEpoch = 1'700'000'000.0;

// The title is what the automatic-platform test expects the scanner to receive as the window
// title.
ChartWatchedWindow chartWindow() { return {"window:42", "Chromium", "ESZ4 6,010.25 — TradingView"}; }

// Sets only the time, so nothing is detected: the reading of an empty chart.
ChartTradeObservation flat(double at) {
    ChartTradeObservation observation;
    observation.observedAt = at;
    return observation;
}

// A detected position in usd with its line present and confidence 0.9. The report-change cases
// alter one field of this baseline at a time.
ChartTradeObservation holding(double at, double position, double pnl) {
    ChartTradeObservation observation = flat(at);
    observation.detected = true;
    observation.position = position;
    observation.pnl = pnl;
    observation.currency = ChartPnLUnit::usd;
    observation.positionLinePresent = true;
    observation.confidence = 0.9;
    return observation;
}

// Fills only the first classification slot, with the second empty and a pass count of 1.
// memoriesAfter is left empty, so the scan leaves the caller's memories as they were.
FakeChartFrameScanner::Reading reading(const ChartTradeObservation& observation) {
    ChartClassification classification;
    classification.observation = observation;
    return {ChartPlatformScan{classification, std::nullopt, 1}, std::nullopt};
}

// What the sink saw, one word per event, so a sequence reads at a glance.
std::string kindOf(const ChartWatcherEvent& event) {
    if (std::holds_alternative<ChartWatcherStatus>(event)) return "status";
    if (std::holds_alternative<ChartPositionEvent>(event)) return "position";
    return "failure";
}

class ChartWatcherTest : public ::testing::Test {
protected:
    // The watcher takes scanner and queue as they are at this call, so a test that replaces them
    // must call make afterwards.
    void make(ChartWatcherConfiguration configuration = {}) {
        watcher = ChartWatcher::create(
            chartWindow(), configuration, [this](const ChartWatcherEvent& event) { events.push_back(event); },
            {scanner, queue});
    }

    // Offers a frame observed `seconds` after the start, then lets any admitted scan run.
    void offer(double seconds, bool runScans = true) {
        watcher->consider(frame, startEpoch + seconds);
        // Passing false leaves an admitted scan waiting on the queue, which keeps the watcher busy
        // for the next offers.
        if (runScans) queue->runUntilIdle();
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& event : events) out.push_back(kindOf(event));
        return out;
    }

    std::vector<double> scannedAt() const {
        std::vector<double> out;
        for (const auto& call : scanner->calls()) out.push_back(call.observedAt - startEpoch);
        return out;
    }

    // Nothing advances this clock unless a test does, so scan durations read zero except where
    // clock->advance runs between offer and run.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0, startEpoch);
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(clock, "vision");
    std::shared_ptr<FakeChartFrameScanner> scanner = std::make_shared<FakeChartFrameScanner>();
    std::shared_ptr<PixelBuffer> frame = PixelBuffer::create(320, 180);
    std::shared_ptr<ChartWatcher> watcher;
    std::vector<ChartWatcherEvent> events;
};

// With the default interval of 0.75 s: 0.0 is admitted; 0.5 is too early; 0.75 is admitted because
// a gap of exactly one interval counts; 1.2 is only 0.45 s after 0.75 and is refused.
TEST_F(ChartWatcherTest, AdmitsOneFrameAtATimeAndOnlyOnceTheIntervalHasPassed) {
    make();
    offer(0.0);
    offer(0.5);
    offer(0.75);  // exactly one interval after the last admitted frame
    offer(1.2);
    EXPECT_THAT(scannedAt(), ElementsAre(0.0, 0.75));

    // While a scan is outstanding nothing else is admitted, and the refused frame does not move
    // the interval's starting point.
    offer(1.5, false);
    // Refused only because 1.5 is still queued, even though 0.9 s have passed since then.
    offer(2.4, false);
    queue->runUntilIdle();
    // Offered after 2.4 but earlier in time. It is admitted because the interval runs from 1.5 to
    // 2.25, which shows that 2.4 set nothing.
    offer(2.25);
    EXPECT_THAT(scannedAt(), ElementsAre(0.0, 0.75, 1.5, 2.25));
    // Every admitted frame counts as a completed scan once run, four here.
    EXPECT_EQ(watcher->status().scansCompleted, 4);
}

TEST_F(ChartWatcherTest, ReportsAChangedReadingAtOnceAndAnUnchangedOneEveryTenthScan) {
    make();
    // The script is empty, so all twelve scans get the same default reading. Scan 1 is reported as
    // news, scans 2 to 9 are silent, scan 10 is the refresh, and 11 and 12 are silent again.
    for (int scan = 0; scan < 12; ++scan) offer(scan * 0.75);
    // The first reading is news; then only the tenth completed scan refreshes the status.
    ASSERT_EQ(kinds(), (std::vector<std::string>{"status", "status"}));
    // The refresh falls exactly on the tenth completed scan, matching statusRefreshScans.
    EXPECT_EQ(std::get<ChartWatcherStatus>(events[1]).scansCompleted, 10);
    EXPECT_EQ(std::get<ChartWatcherStatus>(events[1]).phase, "watching");
}

// Each case builds a new scanner, queue and watcher, so every case starts with no reading
// reported. The first scan always yields one status; a second event comes only when the changed
// field is one the watcher treats as visible.
TEST_F(ChartWatcherTest, OnlyValuesAUserCanSeeMakeAReport) {
    struct Case {
        const char* change;
        void (*apply)(ChartTradeObservation&);
        bool reported;
    };
    // The two viewport shifts, 0.002 unreported and 0.02 reported, bracket the size of shift the
    // watcher reacts to.
    const Case cases[] = {
        {"confidence", [](ChartTradeObservation& o) { o.confidence = 0.4; }, false},
        {"evidence", [](ChartTradeObservation& o) { o.evidence = {"line-only"}; }, false},
        {"entry price", [](ChartTradeObservation& o) { o.entryPrice = 6010.25; }, false},
        {"small viewport shift", [](ChartTradeObservation& o) { o.viewportShift = 0.002; }, false},
        {"P&L", [](ChartTradeObservation& o) { o.pnl = 13.5; }, true},
        {"symbol", [](ChartTradeObservation& o) { o.symbol = "ESZ4"; }, true},
        {"stop loss", [](ChartTradeObservation& o) { o.stopLoss = ChartProtectiveLevel{-40, ChartPnLUnit::usd}; }, true},
        {"position off screen", [](ChartTradeObservation& o) { o.positionOffScreen = true; }, true},
        {"side basis", [](ChartTradeObservation& o) { o.sideBasis = ChartSideBasis::badgeColour; }, true},
        {"viewport moving", [](ChartTradeObservation& o) { o.viewportShift = 0.02; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        events.clear();
        scanner = std::make_shared<FakeChartFrameScanner>();
        queue = ManualTaskQueue::create(clock, "vision");
        ChartWatcherConfiguration configuration;
        // Two holding readings would otherwise confirm an entry and add a position event, which
        // would hide whether the change alone was reported.
        configuration.openConfirmations = 5;  // no transition interferes
        make(configuration);
        // The time is 0.75 s later in every case, yet the unreported cases show that a new
        // observedAt alone is not a change.
        ChartTradeObservation changed = holding(startEpoch + 0.75, 1, 12.0);
        c.apply(changed);
        scanner->script(reading(holding(startEpoch, 1, 12.0)));
        scanner->script(reading(changed));
        offer(0.0);
        offer(0.75);
        EXPECT_EQ(events.size(), c.reported ? 2u : 1u);
    }
}

// Under the default confirmation count, two holding scans in a row confirm the entry. The position
// event carries the later reading's P&L and the symbol from configuration.
TEST_F(ChartWatcherTest, AConfirmedEntryIsReportedAsAPositionThenAStatusWithTheConfiguredSymbol) {
    ChartWatcherConfiguration configuration;
    configuration.symbol = "ES";
    make(configuration);
    scanner->script(reading(holding(startEpoch, -2, -25.0)));
    scanner->script(reading(holding(startEpoch + 0.75, -2, -30.0)));
    offer(0.0);
    // Drops the first scan's status report, so kinds() shows only what the confirming scan
    // produced.
    events.clear();
    offer(0.75);

    ASSERT_EQ(kinds(), (std::vector<std::string>{"position", "status"}));
    const auto& position = std::get<ChartPositionEvent>(events[0]);
    EXPECT_EQ(position.position, -2);
    EXPECT_EQ(position.pnl, -30.0);
    EXPECT_EQ(position.symbol, "ES");
    // The holding readings set no symbol, so nothing detected is passed along beside the
    // configured one.
    EXPECT_EQ(position.detectedSymbol, std::nullopt);
    EXPECT_EQ(position.platform, ChartPlatform::tradingview);
    const auto& status = std::get<ChartWatcherStatus>(events[1]);
    EXPECT_EQ(status.phase, "trade-open");
    EXPECT_TRUE(status.positionOpen);
    EXPECT_EQ(status.currentPosition, -2);
    // Both holding scans count as positive, including the one before confirmation.
    EXPECT_EQ(status.positiveScans, 2);
    EXPECT_EQ(status.lastMatchAt, startEpoch + 0.75);
}

TEST_F(ChartWatcherTest, AFailedScanIsReportedAndCountedWithoutTouchingTheOpenPosition) {
    make();
    scanner->script(reading(holding(startEpoch, 1, 5.0)));
    scanner->script(reading(holding(startEpoch + 0.75, 1, 5.0)));
    scanner->scriptFailure("the recogniser ran out of memory");
    offer(0.0);
    offer(0.75);
    events.clear();
    // The clock moves 0.25 s between admission and the queue running the task. The reported 250 ms
    // shows that duration counts from admission, not from when the task started.
    watcher->consider(frame, startEpoch + 1.5);
    clock->advance(0.25);
    queue->runUntilIdle();

    ASSERT_EQ(kinds(), (std::vector<std::string>{"failure", "status"}));
    const std::string description = std::get<ChartWatcherScanFailure>(events[0]).description;
    EXPECT_THAT(description, HasSubstr("the recogniser ran out of memory"));
    const auto& status = std::get<ChartWatcherStatus>(events[1]);
    EXPECT_EQ(status.message, "Chart analysis failed: " + description);
    EXPECT_EQ(status.ocrErrors, 1);
    // Still 2 after three scans: the failed scan adds to ocrErrors but not to scansCompleted.
    EXPECT_EQ(status.scansCompleted, 2);
    // A failed scan still moves lastScanAt to its frame's time.
    EXPECT_EQ(status.lastScanAt, startEpoch + 1.5);
    EXPECT_EQ(status.lastScanDurationMilliseconds, 250.0);
    EXPECT_TRUE(status.positionOpen);

    // The next good scan clears the message.
    offer(2.5);
    EXPECT_EQ(watcher->status().message, std::nullopt);
}

TEST_F(ChartWatcherTest, AFrameThatCannotBeReducedIsAFailedScan) {
    make();
    // A grey frame cannot be reduced to a working frame. The failure happens before any scan, so
    // the scanner is never called, yet the failure is still counted and reported.
    frame = PixelBuffer::create(320, 180, PixelFormat::grey);
    offer(0.0);
    ASSERT_EQ(kinds(), (std::vector<std::string>{"failure", "status"}));
    EXPECT_TRUE(scanner->calls().empty());
    EXPECT_EQ(watcher->status().ocrErrors, 1);
    frame = PixelBuffer::create(320, 180);
    // The failed reduction leaves the watcher free: the next frame one interval later is admitted
    // and read.
    offer(0.75);
    EXPECT_EQ(scanner->calls().size(), 1u);
}

TEST_F(ChartWatcherTest, EachScanStartsFromTheMemoryThePreviousScanLeft) {
    make();
    // The fake writes this into the caller's memories after the first scan. The second call should
    // then receive it unchanged.
    ChartScanMemories remembered;
    remembered.tradingView.recordSighting(ChartDetectionMemory::Sighting{});
    FakeChartFrameScanner::Reading first = reading(flat(startEpoch));
    first.memoriesAfter = remembered;
    scanner->script(first);
    offer(0.0);
    offer(0.75);
    ASSERT_EQ(scanner->calls().size(), 2u);
    EXPECT_EQ(scanner->calls()[0].memoriesGiven, ChartScanMemories{});
    EXPECT_EQ(scanner->calls()[1].memoriesGiven, remembered);
    // The default platform setting plans a tradingView-only scan.
    EXPECT_EQ(scanner->calls()[1].plan, ChartPlatformPlan::tradingView);
}

TEST_F(ChartWatcherTest, StoppingWhileAScanRunsDropsItsResultAndForgetsThePosition) {
    make();
    scanner->script(reading(holding(startEpoch, 3, 1.0)));
    scanner->script(reading(holding(startEpoch + 0.75, 3, 1.0)));
    // Carries memories, so the test also covers a dropped scan trying to leave memories behind.
    FakeChartFrameScanner::Reading late = reading(flat(startEpoch + 1.5));
    late.memoriesAfter = ChartScanMemories{};
    late.memoriesAfter->tradingView.recordSighting(ChartDetectionMemory::Sighting{});
    scanner->script(late);
    offer(0.0);
    offer(0.75);
    ASSERT_TRUE(watcher->status().positionOpen);

    offer(1.5, false);  // admitted, not yet read
    events.clear();
    const ChartWatcherStatus final = watcher->stop();
    EXPECT_EQ(final.phase, "stopped");
    EXPECT_EQ(final.message, "Chart watcher stopped.");
    EXPECT_FALSE(final.positionOpen);
    // The admitted but unrun scan is not counted; only the two scans already run are.
    EXPECT_EQ(final.scansCompleted, 2);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"status"}));

    queue->runUntilIdle();  // the late scan finds the watcher stopped
    // Once stopped, no new frame is admitted: the scanner call count stays at the three made so
    // far.
    offer(3.0);
    EXPECT_EQ(events.size(), 1u);
    // The late scan did reach the scanner; only its result was thrown away.
    EXPECT_EQ(scanner->calls().size(), 3u);
    EXPECT_EQ(watcher->status().scansCompleted, 2);
}

TEST_F(ChartWatcherTest, AScanOfAWatcherLetGoOfDoesNothing) {
    make();
    // Admitted but not run, then the only owner lets the watcher go.
    offer(0.0, false);
    watcher.reset();
    // The queued task still runs once, but it does not keep the watcher alive: it reaches neither
    // the scanner nor the sink.
    EXPECT_EQ(queue->runUntilIdle(), 1);
    EXPECT_TRUE(scanner->calls().empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(ChartWatcherTest, DiagnosticsNameTheTradingViewDetectorAndCarryTheStatus) {
    make();
    offer(0.0);
    const ChartWatcherDiagnostics diagnostics = watcher->diagnostics();
    EXPECT_EQ(diagnostics.detectorVersion, "tradingview-position-label-v2");
    EXPECT_EQ(diagnostics.status, watcher->status());
    EXPECT_FALSE(diagnostics.requirements.empty());
    EXPECT_FALSE(diagnostics.limitations.empty());
}

TEST_F(ChartWatcherTest, TheAutomaticSettingReadsBothPlatformsUntilWealthChartsConfirmsAPosition) {
    ChartWatcherConfiguration configuration;
    configuration.platform = ChartPlatformSetting::automatic;
    make(configuration);  // the symbol stays the placeholder
    EXPECT_EQ(watcher->diagnostics().detectorVersion,
              "auto: tradingview-position-label-v2 | wealthcharts-position-label-v1");
    // Builds a scan where the tradingview side rejects a candidate and sees nothing, while the
    // wealthcharts side reports a position with an unknown side basis.
    const auto scanOf = [](double at, std::int64_t position) {
        ChartClassification tradingView;
        tradingView.observation = flat(at);
        tradingView.decisions = {ChartCandidateDecision::rejected("Buy", ChartRejectionRule::orderToast, "a toast",
                                                                  std::nullopt, std::nullopt)};
        ChartClassification wealthCharts;
        wealthCharts.observation = holding(at, static_cast<double>(position), 2.5);
        wealthCharts.observation.sideBasis = ChartSideBasis::unknown;
        wealthCharts.decisions = {
            ChartCandidateDecision::selected("1 | +2.50pt", ChartVisualRole{ChartVisualKind::boxPosition}, std::nullopt)};
        return FakeChartFrameScanner::Reading{ChartPlatformScan{tradingView, wealthCharts, 1}, std::nullopt};
    };
    FakeChartFrameScanner::Reading nothingYet = scanOf(startEpoch, 1);
    // The wealthcharts side also sees nothing at 0.0, so the first held position appears at 0.75
    // and is confirmed by the scan at 1.5.
    nothingYet.scan.wealthCharts->observation = flat(startEpoch);
    scanner->script(nothingYet);
    scanner->script(scanOf(startEpoch + 0.75, 1));
    scanner->script(scanOf(startEpoch + 1.5, 1));
    offer(0.0);
    // While TradingView's reading is the one shown, its decisions lead the log and WealthCharts'
    // follow; once WealthCharts' reading is shown, the log is its own.
    EXPECT_EQ(watcher->selectionLog().size(), 2u);
    offer(0.75);
    // Once the wealthcharts reading is the one shown, only its single selected decision is in the
    // log.
    EXPECT_EQ(watcher->selectionLog(), std::vector<std::string>{"selected [wc-position]: 1 | +2.50pt"});
    events.clear();
    offer(1.5);
    // The script is used up here, so this scan gets the default reading. Its plan shows what was
    // settled.
    offer(2.25);

    ASSERT_GE(kinds().size(), 2u);
    const auto& position = std::get<ChartPositionEvent>(events[0]);
    EXPECT_EQ(position.platform, ChartPlatform::wealthcharts);
    EXPECT_EQ(position.symbol, "WEALTHCHARTS");  // the placeholder of the platform that read it
    // The unknown side basis of the reading passes through to the event unchanged.
    EXPECT_EQ(position.sideBasis, ChartSideBasis::unknown);
    const ChartWatcherStatus status = watcher->status();
    EXPECT_EQ(status.resolvedPlatform, ChartPlatform::wealthcharts);
    EXPECT_EQ(status.currentPosition, 1);
    EXPECT_EQ(watcher->diagnostics().detectorVersion, "wealthcharts-position-label-v1");

    const auto calls = scanner->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].plan, ChartPlatformPlan::both);
    // The confirming scan at 1.5 still read both platforms. Resolution takes effect from the scan
    // after confirmation.
    EXPECT_EQ(calls[2].plan, ChartPlatformPlan::both);
    // After confirmation only the resolved platform is read.
    EXPECT_EQ(calls[3].plan, ChartPlatformPlan::wealthCharts);
    EXPECT_EQ(calls[0].windowTitle, chartWindow().title);

    // Stopping settles nothing for the next watch.
    watcher->stop();
    EXPECT_EQ(watcher->status().resolvedPlatform, std::nullopt);
}

// A reader that takes a while, telling when it starts and when it is done.
class SlowScanner : public ChartFrameScanner {
public:
    ChartPlatformScan scan(const ChartWorkingFrame&, double, ChartPlatformPlan, ChartScanMemories&,
                           const std::optional<std::string>&) override {
        started = true;
        // The 150 ms sleep sits between the two flags, so seeing finished set right after stop()
        // returns shows that stop waited for the scan.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished = true;
        return {};
    }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

TEST(TradingViewChartWatcherThreads, StopWaitsForTheRunningScanSoNoneOutlivesTheCapture) {
    auto scanner = std::make_shared<SlowScanner>();
    std::vector<std::string> phases;
    auto watcher = ChartWatcher::create(
        chartWindow(), {}, [&](const ChartWatcherEvent& event) { phases.push_back(kindOf(event)); },
        {scanner, SerialQueue::create("vision")});
    watcher->consider(PixelBuffer::create(320, 180), startEpoch);
    // Polls for up to 5 s, in 5 ms steps, until the real queue has started the scan, so that
    // stop() meets a scan that is running.
    for (int i = 0; i < 1000 && !scanner->started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(scanner->started);
    EXPECT_EQ(watcher->stop().phase, "stopped");
    EXPECT_TRUE(scanner->finished);
    // The slow scan finished but its result was dropped, so the stopped status is the only event.
    EXPECT_EQ(phases, (std::vector<std::string>{"status"}));  // the stopped status only
}

// Scans on a real queue while the capture side keeps offering frames and asking for status:
// the run ThreadSanitizer checks.
TEST(TradingViewChartWatcherThreads, FramesStatusAndStopFromOtherThreadsWhileScansRun) {
    auto scanner = std::make_shared<FakeChartFrameScanner>();
    std::atomic<int> reports{0};
    ChartWatcherConfiguration configuration;
    configuration.scanIntervalMilliseconds = 250;
    auto watcher = ChartWatcher::create(
        chartWindow(), configuration, [&](const ChartWatcherEvent&) { ++reports; },
        {scanner, SerialQueue::create("vision")});
    auto frame = PixelBuffer::create(320, 180);
    std::thread asking([&] {
        // Reads status on a second thread while the main thread offers frames, so the lock guards
        // both paths at once.
        for (int i = 0; i < 200; ++i) (void)watcher->status();
    });
    // 400 frames 50 ms apart against a 250 ms interval: at most every fifth frame is admitted, and
    // fewer while a scan is still running.
    for (int i = 0; i < 400; ++i) watcher->consider(frame, startEpoch + i * 0.05);
    asking.join();
    const auto final = watcher->stop();
    EXPECT_EQ(final.phase, "stopped");
    // At least the status reported by stop() reaches the sink, so the count is never zero.
    EXPECT_GE(reports.load(), 1);
}

}  // namespace
}  // namespace halvex
