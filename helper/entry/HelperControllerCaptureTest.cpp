/*
 * Drives HelperController's capture-related routes end to end: each test hands request lines to
 * handle, flushes the ProtocolOutput into a nonblocking pipe and parses every newline-ended JSON
 * line written, events included. The fixture wires a fake source platform with two windows, a fake
 * stream factory, an encoder that finishes at once, fake chart watchers and a pause hook each test
 * can replace. The tests check the order of event and response lines, that capture checks run
 * before payloads are read, that failed starts leave no engine, trade roll validation, preview
 * toggling, stopping at a request or at end of input, and the stability probe's report.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/engine/FakeCaptureStream.h"
#include "core/chart/runtime/FakeChartFrameWatcher.h"
#include "core/chart/stability/WatcherStabilityReport.h"
#include "core/sources/FakeSourcePlatform.h"
#include "core/support/FakeScreenAccessProbe.h"
#include "helper/entry/HelperController.h"
#include "helper/entry/ProtocolOutput.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

// A fake encoder whose finish completes at once, so stopping never waits on the test.
class SelfFinishingEncoder : public FakeSegmentEncoder {
public:
    using FakeSegmentEncoder::FakeSegmentEncoder;
    // The base records the completion, and completeFinish then runs it immediately, so the
    // engine's stop returns inside the request.
    void finishWriting(std::function<void()> completion) override {
        FakeSegmentEncoder::finishWriting(std::move(completion));
        completeFinish();
    }
};

// Starts from a stopped status and forces the phase, giving the fake watchers a status that reads
// as watching.
ChartWatcherStatus watchingStatus() {
    ChartWatcherStatus status = ChartWatcherStatus::stopped("window:8", "Chromium", true, {}, std::nullopt);
    status.phase = ChartWatcherStatus::phaseWatching;
    return status;
}

// A controller writing into a pipe, recording a fake window (5, or 8 showing a chart) through a
// fake stream, with fake chart watchers.
class CaptureRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        // Nonblocking so the read loop in answer ends once the pipe is drained instead of waiting
        // for more output.
        ASSERT_EQ(::pipe2(channel_, O_NONBLOCK), 0);
        auto platform = std::make_shared<FakeSourcePlatform>();
        ShareableWindow window;
        window.windowId = 5;
        window.title = "Chart";
        window.frame = {0, 0, 64, 36};
        ShareableWindow chart = window;
        chart.windowId = 8;
        chart.title = "ESZ4 6,010.25 \u25B2 +0.12% Unnamed \u2014 TradingView";
        platform->onScreenContent.windows = {window, chart};
        HelperEnvironment environment;
        environment.permissions = std::make_shared<NativePermissions>(std::make_shared<FakeScreenAccessProbe>(DisplayAccess{true, true}));
        environment.sources = std::make_shared<SourceCatalog>(platform);
        environment.captureStreams = streams;
        environment.segmentEncoders = [](const SegmentEncoderSettings& settings) -> std::shared_ptr<SegmentEncoder> {
            return std::make_shared<SelfFinishingEncoder>(settings);
        };
        environment.chartWatchers = observers.factory();
        // Forwards to the onPause member at call time, so a test can assign onPause after SetUp
        // and the controller sees it.
        environment.pause = [this](std::chrono::milliseconds) { return onPause(); };
        output_ = ProtocolOutput::create(channel_[1]);
        controller_ = HelperController::create(output_, environment);
    }
    void TearDown() override {
        // Stops any capture still running before the output and both pipe ends are closed.
        controller_->stopCaptureAtEndOfInput();
        output_->close();
        ::close(channel_[0]);
        ::close(channel_[1]);
    }

    // Every line written in answer to `line` (events included), parsed.
    std::vector<nlohmann::json> answer(const std::string& line) {
        controller_->handle(line);
        // The flush must succeed, or lines still queued would be missing from what is read back.
        EXPECT_TRUE(output_->flush(10));
        std::string written;
        char chunk[65536];
        ssize_t count = 0;
        while ((count = ::read(channel_[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<std::size_t>(count));
        std::vector<nlohmann::json> lines;
        std::size_t start = 0;
        // Splits on newline; a trailing piece without a newline would be left unparsed.
        for (std::size_t end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(nlohmann::json::parse(written.substr(start, end - start)));
        }
        return lines;
    }
    // The response among the lines written for `line`.
    nlohmann::json respond(const std::string& line) {
        for (auto& written : answer(line)) {
            // Error envelopes are also of type "response", which is why tests read ["error"] from
            // this result; without a response a null JSON value is returned.
            if (written["type"] == "response") return written;
        }
        return {};
    }
    // extra is inserted inside the payload right after outputDirectory, so it must begin with a
    // comma, as in ",\"fps\":60.4".
    std::string start(const std::string& extra = "") {
        return R"({"id":"s","command":"startCapture","payload":{"sourceType":"window","sourceId":"5","outputDirectory":")" +
               directory.path().string() + "\"" + extra + "}}";
    }

    testing::TemporaryDirectory directory;
    FakeChartFrameWatchers observers{watchingStatus()};
    // What each pause of a long request does; false stands for a stop signal that cut it short.
    std::function<bool()> onPause = [] { return true; };
    std::shared_ptr<FakeCaptureStreamFactory> streams = std::make_shared<FakeCaptureStreamFactory>();
    int channel_[2] = {-1, -1};
    std::shared_ptr<ProtocolOutput> output_;
    std::shared_ptr<HelperController> controller_;
};

// A fractional fps of 60.4 arrives as 60 both in the answered status and in the stream's
// configuration.
TEST_F(CaptureRoutes, StartCaptureAnswersTheStatusAndRefusesASecondStartBeforeReadingItsPayload) {
    const auto lines = answer(start(R"(,"fps":60.4)"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "capture-status");  // the start's status event comes first
    EXPECT_EQ(lines[1]["ok"], true) << lines[1].dump();
    EXPECT_EQ(lines[1]["result"]["phase"], "buffering");
    EXPECT_EQ(lines[1]["result"]["fps"], 60);
    EXPECT_EQ(lines[1]["result"]["sourceId"], "window:5");
    EXPECT_EQ(streams->latest()->configuration.fps, 60);

    // The second start carries no sourceId or outputDirectory, yet the answer is "already
    // running", and made() stays 1: the route check came first.
    EXPECT_EQ(respond(R"({"id":"t","command":"startCapture","payload":{"sourceType":"window"}})")["error"],
              "A capture session is already running.");
    EXPECT_EQ(streams->made(), 1u);
}

// Each failure below must leave no engine; the final start succeeding, instead of being refused as
// already running, proves that.
TEST_F(CaptureRoutes, AFailedStartLeavesNoEngine) {
    EXPECT_EQ(respond(R"({"id":"s","command":"startCapture","payload":{"sourceType":"window","sourceId":"5"}})")["error"],
              "Invalid payload: outputDirectory must be a non-empty string.");
    streams->nextStreamStartError = std::make_exception_ptr(std::runtime_error("The window is gone."));
    EXPECT_EQ(respond(start())["error"], "The window is gone.");
    EXPECT_EQ(respond(R"({"id":"m","command":"markTrade","payload":{}})")["error"], "No capture session is running.");
    EXPECT_EQ(respond(start(R"(,"bufferSeconds":0.5,"fps":0.4)"))["error"],
              "Invalid payload: bufferSeconds must be between 1 and 3600.");
    EXPECT_EQ(respond(R"({"id":"s","command":"startCapture","payload":{"sourceType":"window","sourceId":"6","outputDirectory":"/tmp"}})")["error"],
              "Capture source 6 is no longer available. Refresh the source list and try again.");
    EXPECT_EQ(respond(start())["ok"], true);
}

TEST_F(CaptureRoutes, TradeCommandsCheckTheirRollsAndAnswerStatusAndManifest) {
    respond(start());
    // With preRollSeconds 0, retainFrom equals occurredAt 1700000000; the two event lines come
    // before the response.
    const auto marked = answer(R"({"id":"m","command":"markTrade","payload":{"sessionId":"t1","occurredAt":1700000000,"preRollSeconds":0}})");
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0]["event"], "trade-marked");
    EXPECT_EQ(marked[1]["event"], "capture-status");
    EXPECT_EQ(marked[2]["result"]["status"]["phase"], "in-trade");
    EXPECT_EQ(marked[2]["result"]["manifest"]["retainFrom"], 1700000000.0);
    EXPECT_EQ(marked[2]["result"]["manifest"]["status"], "active");

    EXPECT_EQ(respond(R"({"id":"m","command":"markTrade","payload":{"sessionId":"t2","occurredAt":1700000000,"preRollSeconds":-0.001}})")["error"],
              "Invalid payload: preRollSeconds cannot be negative.");
    EXPECT_EQ(respond(R"({"id":"e","command":"endTrade","payload":{"sessionId":"t1","occurredAt":1700000001,"postRollSeconds":-1}})")["error"],
              "Invalid payload: postRollSeconds cannot be negative.");
    EXPECT_EQ(respond(R"({"id":"e","command":"endTrade","payload":{"sessionId":"nope","occurredAt":1700000001}})")["error"],
              "Trade session nope has not been marked.");
    // Without postRollSeconds, retainThrough is 1700000031, 30 seconds after occurredAt
    // 1700000001.
    const auto ended = respond(R"({"id":"e","command":"endTrade","payload":{"sessionId":"t1","occurredAt":1700000001}})");
    EXPECT_EQ(ended["result"]["manifest"]["retainThrough"], 1700000031.0);
    EXPECT_EQ(ended["result"]["status"]["phase"], "post-roll");
    // The first release answers true; the second finds nothing left to release and answers false.
    EXPECT_EQ(respond(R"({"id":"r","command":"releaseTrade","payload":{"sessionId":"t1"}})")["result"],
              (nlohmann::json{{"released", true}}));
    EXPECT_EQ(respond(R"({"id":"r","command":"releaseTrade","payload":{"sessionId":"t1"}})")["result"],
              (nlohmann::json{{"released", false}}));
}

TEST_F(CaptureRoutes, PreviewsAreOnlySwitchedOffByARealFalseAndFeedTheDiagnosticFrame) {
    respond(start());
    EXPECT_EQ(respond(R"({"id":"d","command":"diagnosticFrame"})")["error"],
              "Invalid payload: No frame has been captured yet. Start capture and wait for the preview to update.");
    EXPECT_EQ(respond(R"({"id":"p","command":"setPreviewEnabled","payload":{"enabled":false}})")["result"],
              (nlohmann::json{{"enabled", false}}));
    streams->latest()->deliverFrame(0);
    // With previews off, delivering frame 0 still gives diagnosticFrame nothing to return, so it
    // fails.
    EXPECT_EQ(respond(R"({"id":"d","command":"diagnosticFrame"})")["ok"], false);

    // The string "false" is not a boolean false, so previews are switched back on.
    EXPECT_EQ(respond(R"({"id":"p","command":"setPreviewEnabled","payload":{"enabled":"false"}})")["result"],
              (nlohmann::json{{"enabled", true}}));
    streams->latest()->deliverFrame(1);
    const auto lines = answer(R"({"id":"d","command":"diagnosticFrame"})");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "capture-preview");
    EXPECT_EQ(lines[0]["result"]["frameIndex"], 1);
    EXPECT_EQ(lines[1]["result"]["sourceId"], "capture");
    // The diagnostic frame returns the same image as the preview event that preceded it.
    EXPECT_EQ(lines[1]["result"]["jpegBase64"], lines[0]["result"]["jpegBase64"]);
    // A request with no payload leaves previews enabled.
    EXPECT_EQ(respond(R"({"id":"p","command":"setPreviewEnabled"})")["result"], (nlohmann::json{{"enabled", true}}));
}

TEST_F(CaptureRoutes, StopCaptureAnswersTheFinalStatusThenIdle) {
    respond(start());
    streams->latest()->deliverFrame(0);
    const auto stopped = answer(R"({"id":"x","command":"stopCapture"})");
    ASSERT_GE(stopped.size(), 2u);
    // The final status reads idle yet still counts the one frame delivered before the stop.
    EXPECT_EQ(stopped.back()["result"]["phase"], "idle");
    EXPECT_EQ(stopped.back()["result"]["framesCaptured"], 1);
    EXPECT_EQ(stopped[stopped.size() - 2]["event"], "capture-status");
    EXPECT_FALSE(streams->latest()->running());
    EXPECT_EQ(respond(R"({"id":"x","command":"stopCapture"})")["result"], toJSON(CaptureStatus::idle()));
    EXPECT_EQ(respond(R"({"id":"m","command":"diagnosticFrame"})")["error"], "No capture session is running.");

    // End of input stops a running capture the same way.
    respond(start());
    controller_->stopCaptureAtEndOfInput();
    EXPECT_FALSE(streams->latest()->running());
    // Shutdown after end of input finds no engine and answers idle.
    EXPECT_EQ(respond(R"({"id":"x","command":"shutdown"})")["result"], toJSON(CaptureStatus::idle()));
}

TEST_F(CaptureRoutes, TheStabilityProbeChecksItsPayloadBeforeTouchingTheWatcher) {
    // Window 5 is titled "Chart", which the probe does not accept as a chart source.
    ASSERT_EQ(respond(start())["ok"], true);  // window 5 shows no chart
    const std::pair<const char*, const char*> refused[] = {
        {R"({"durationSeconds":4.9})", "Invalid payload: durationSeconds must be between 5 and 900."},
        {R"({"restartWatcher":1})", "Invalid payload: restartWatcher must be true or false."},
        {R"({"openConfirmations":0})", "Invalid payload: openConfirmations must be between 1 and 10."},
        {"{}", "Invalid payload: The capturing source is not a TradingView or WealthCharts window, so the chart "
               "watcher cannot run against it."},
    };
    for (const auto& [payload, error] : refused) {
        EXPECT_EQ(respond(std::string(R"({"id":"p","command":"watcherStability","payload":)") + payload + "}")["error"],
                  error)
            << payload;
    }
    // Neither the refused payloads nor the refused source caused a watcher to be created.
    EXPECT_TRUE(observers.made().empty());
}

TEST_F(CaptureRoutes, TheStabilityProbeSamplesTheWatcherItStartedRecordsItsEventsAndStopsIt) {
    // Replaces the 14-character "sourceId":"5" with "sourceId":"8" to capture the window whose
    // title the probe accepts.
    ASSERT_EQ(respond(start().replace(start().find(R"("sourceId":"5")"), 14, R"("sourceId":"8")"))["ok"], true);
    EXPECT_EQ(respond(R"({"id":"p","command":"watcherStability","payload":{"sampleIntervalMilliseconds":800}})")["error"],
              "Invalid payload: sampleIntervalMilliseconds must be between 25 and 1000 and no larger than the scan "
              "interval.");
    ASSERT_EQ(observers.made().size(), 1u);  // started, and left running by the failure
    EXPECT_FALSE(observers.made()[0]->stopped());

    int pauses = 0;
    // Each pause adds one positive scan reporting position 2, with durations 100 through 107 as
    // pauses runs 0 to 7; the second pause also reports one position event for the recorder.
    onPause = [&] {
        const auto observer = observers.made().back();
        ChartWatcherStatus status = observer->status();
        ChartTradeObservation seen;
        seen.detected = true;
        seen.position = 2;
        status.scansCompleted += 1;
        status.positiveScans += 1;
        status.lastObservation = seen;
        status.lastScanDurationMilliseconds = 100.0 + pauses;
        observer->setStatus(status);
        if (pauses == 1) {
            ChartPositionEvent entry;
            entry.symbol = "ES";
            entry.position = 2;
            observer->report(entry);
        }
        // Calls one to seven return true; the eighth makes pauses 8 and returns false, so eight
        // scans complete.
        return ++pauses < 8;  // a stop signal cuts the eighth pause short
    };
    const auto answered = respond(R"({"id":"p","command":"watcherStability","payload":{"restartWatcher":true}})");
    ASSERT_EQ(answered["ok"], true) << answered.dump();
    const auto report = watcherStabilityReportFromJSON(answered["result"]);
    EXPECT_EQ(report.helperVersion, "0.3.0");
    EXPECT_EQ(report.detectorVersion, "tradingview-position-label-v2");
    EXPECT_EQ(report.sourceId, "window:8");
    EXPECT_TRUE(report.watcherStartedByProbe && report.watcherStoppedByProbe);
    // No interval was sent, and the report shows 150.
    EXPECT_EQ(report.sampleIntervalMilliseconds, 150);
    EXPECT_EQ(report.configuration.platform, "tradingview");
    // The eighth scan ended during the pause the stop cut short: counted, never sampled.
    EXPECT_EQ(report.scans.completed, 8);
    EXPECT_EQ(report.scans.unobserved, 1);
    EXPECT_EQ(report.scans.hitRate, 1.0);
    // Seven sampled durations, 100 to 106, give the median 103; the eighth, 107, was never
    // sampled.
    EXPECT_EQ(report.scanDuration.samples, 7);
    EXPECT_EQ(report.scanDuration.medianMilliseconds, 103.0);
    // Only the one position event reported during the run is recorded.
    EXPECT_EQ(report.positionSequence, std::vector<double>{2});
    EXPECT_TRUE(report.transitionCheck.applicable && report.transitionCheck.passed) << report.transitionCheck.reason;
    ASSERT_EQ(observers.made().size(), 2u);
    EXPECT_TRUE(observers.made()[0]->stopped());  // restarted
    EXPECT_TRUE(observers.made()[1]->stopped());  // and stopped at the end

    // A position event after the run is no longer recorded.
    ChartPositionEvent late;
    late.position = 0;
    observers.made()[1]->report(late);
    // The late report still reaches emit, and the controller keeps answering requests afterwards.
    EXPECT_EQ(respond(R"({"id":"q","command":"ping"})")["ok"], true);
}

}  // namespace
}  // namespace halvex
