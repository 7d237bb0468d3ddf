/*
 * Drives the helper end to end under a private Xvfb display. A demo window process starts first
 * and prints its window id; the helper is then launched on the same display and spoken to through
 * a HelperConversation. Each test starts a capture of that window and exercises one behaviour
 * through requests and the events that follow them: rolling segments and trade clips checked with
 * ffprobe, the chart watcher's payload checks and scans, reporting when the window vanishes, and
 * shutdown on SIGTERM during a post-roll. TearDown closes the helper's input and expects exit
 * status 0, unless the test already reset helper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/HelperConversation.h"
#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::epochNow;
using testing::launchHelper;

// The helper recording the animated demo window under a private Xvfb, spoken to over its standard
// streams. Events are collected as they pass; requests wait for their own response.
class CaptureCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Every later step needs the display, so the test stops here if the Xvfb server did not
        // come up.
        ASSERT_TRUE(xvfb.running());
        demo = std::make_unique<ChildProcess>(ChildProcess::Options{
            {HALVEX_DEMO_WINDOW_PATH, "--width", "320", "--height", "240", "--fps", "30", "--title",
             "ESZ4 demo chart - TradingView"},
            {{"DISPLAY", xvfb.display()}}});
        // The demo's first stdout line is its window id, which startCapture turns into the
        // "window:<id>" source id. The ten-second limit bounds the wait if the demo never prints.
        const auto id = demo->readStdoutLine(10s);
        ASSERT_TRUE(id) << "the demo window did not start";
        windowId = *id;
        // The helper gets the same DISPLAY so that it can see the demo window.
        helper = launchHelper({}, {{"DISPLAY", xvfb.display()}});
        conversation = std::make_unique<testing::HelperConversation>(*helper);
    }
    void TearDown() override {
        // Tests that check the exit themselves reset helper, so that this second close and wait
        // are skipped.
        if (!helper) return;
        // Closing standard input asks the helper to stop, as the end-of-input test's stderr check
        // shows. A nonzero status prints the helper's stderr.
        helper->closeStdin();
        EXPECT_EQ(helper->wait(20s), 0) << helper->stderrSoFar();
    }

    nlohmann::json request(const std::string& command, const nlohmann::json& payload = nlohmann::json::object()) {
        return conversation->request(command, payload);
    }
    nlohmann::json waitForEvent(const std::string& name, std::chrono::milliseconds timeout,
                                const std::function<bool(const nlohmann::json&)>& accept = {}) {
        return conversation->waitForEvent(name, timeout, accept);
    }
    // Captures into the rec folder of the temporary directory, in 1 s segments at 30 fps.
    // bufferSeconds sets how much unpinned history the helper keeps.
    nlohmann::json startCapture(double bufferSeconds) {
        return request("startCapture", {{"sourceType", "window"},
                                        {"sourceId", "window:" + windowId},
                                        {"outputDirectory", (output.path() / "rec").string()},
                                        {"bufferSeconds", bufferSeconds},
                                        {"segmentSeconds", 1},
                                        {"fps", 30}});
    }

    // The duration in seconds (and the frame count) that ffprobe reads from the init segment followed by the media segments.
    static double decodedDuration(const nlohmann::json& manifest, const fs::path& scratch, int& frames) {
        // The first segment's init data comes first, followed by each media segment's bytes in
        // manifest order. Together they form one file that ffprobe can read.
        std::string bytes = testing::readWholeFile(manifest["segments"][0]["initializationPath"]);
        for (const auto& segment : manifest["segments"]) bytes += testing::readWholeFile(segment["path"]);
        testing::writeWholeFile(scratch.string(), bytes);
        ChildProcess probe(ChildProcess::Options{{"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                             "format=start_time,duration:stream=nb_read_frames", "-of", "json", scratch.string()}});
        const auto text = probe.readAllStdout(20s);
        EXPECT_EQ(probe.wait(5s), 0) << probe.stderrSoFar();
        const auto report = nlohmann::json::parse(text, nullptr, false);
        // An unreadable report returns -1, which then fails the caller's comparison against the
        // summed durations.
        if (report.is_discarded() || !report.contains("format")) return -1;
        // The clip's timeline starts where its first segment does, so the span is end minus start.
        const double start = std::stod(report["format"]["start_time"].get<std::string>());
        const double end = std::stod(report["format"]["duration"].get<std::string>());
        // ffprobe reports these fields as JSON strings, hence stod and stoi. frames is set only
        // when the report parsed.
        frames = std::stoi(report["streams"][0]["nb_read_frames"].get<std::string>());
        return end - start;
    }

    // Members are destroyed in reverse declaration order, so conversation, helper and demo are
    // torn down before the output directory and the display they use.
    testing::XvfbServer xvfb{640, 480};
    testing::TemporaryDirectory output;
    std::unique_ptr<ChildProcess> demo;
    std::unique_ptr<ChildProcess> helper;
    std::unique_ptr<testing::HelperConversation> conversation;
    std::string windowId;
};

TEST_F(CaptureCommands, RecordsRollingSegmentsAndKeepsTheClipOfATrade) {
    // A 3 s buffer with 1 s segments means that early, unpinned segments are deleted after a few
    // more segments finalize.
    const auto started = startCapture(3);
    ASSERT_EQ(started["ok"], true) << started.dump();
    EXPECT_EQ(started["result"]["phase"], "buffering");
    EXPECT_EQ(started["result"]["segmentSeconds"], 1);

    const auto preview = waitForEvent("capture-preview", 10s);
    ASSERT_FALSE(preview.is_null());
    EXPECT_EQ(preview["frameIndex"], 1);
    EXPECT_EQ(preview["width"], 320);
    EXPECT_EQ(preview["sourceId"], "window:" + windowId);
    const auto firstSegment = waitForEvent("segment-finalized", 15s);
    ASSERT_FALSE(firstSegment.is_null());
    EXPECT_EQ(firstSegment["id"], "001-000001");
    EXPECT_TRUE(fs::exists(firstSegment["path"].get<std::string>()));
    // Status events arrive repeatedly; the filter skips any sent before the first segment was
    // counted.
    const auto status = waitForEvent("capture-status", 5s, [](const nlohmann::json& s) { return s.value("segmentCount", 0) >= 1; });
    ASSERT_FALSE(status.is_null());
    EXPECT_GT(status["framesCaptured"], 10);
    EXPECT_GT(status["measuredFps"], 10.0);
    // Two more finished segments give the 1 s pre-roll recorded media to reach back into.
    ASSERT_FALSE(waitForEvent("segment-finalized", 10s).is_null());
    ASSERT_FALSE(waitForEvent("segment-finalized", 10s).is_null());

    const double markedAt = epochNow();
    // occurredAt is sent as seconds from epochNow, far below the 1e11 magnitude at which Payload
    // reads a number as milliseconds.
    const auto marked = request("markTrade", {{"sessionId", "trade/1"}, {"occurredAt", markedAt}, {"preRollSeconds", 1.0}});
    ASSERT_EQ(marked["ok"], true) << marked.dump();
    EXPECT_EQ(marked["result"]["status"]["activeTradeId"], "trade/1");
    EXPECT_FALSE(waitForEvent("trade-marked", 5s).is_null());
    // With 1 s of pre-roll, 1.5 s open and 1 s of post-roll, the clip covers about 3.5 s. That
    // span is why at least three segments are expected below.
    std::this_thread::sleep_for(1500ms);
    const auto ended = request("endTrade", {{"sessionId", "trade/1"}, {"occurredAt", epochNow()}, {"postRollSeconds", 1}});
    ASSERT_EQ(ended["ok"], true) << ended.dump();

    const auto manifest = waitForEvent("trade-completed", 15s);
    ASSERT_FALSE(manifest.is_null());
    EXPECT_EQ(manifest["status"], "ready");
    // The manifest file name is built from the session id, with the slash in "trade/1" turned into
    // a dash.
    EXPECT_EQ(manifest["manifestPath"], (output.path() / "rec" / "manifests" / "trade-1-b997e8b9.json").string());
    EXPECT_EQ(nlohmann::json::parse(testing::readWholeFile(manifest["manifestPath"]))["status"], "ready");
    EXPECT_FALSE(manifest["hasGaps"]);
    const auto& segments = manifest["segments"];
    ASSERT_GE(segments.size(), 3u);
    double total = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_TRUE(fs::exists(segments[i]["path"].get<std::string>())) << segments[i].dump();
        if (i > 0) {
            // Consecutive segments must meet with no gap or overlap, in line with hasGaps being
            // false.
            EXPECT_NEAR(segments[i]["startedAt"], segments[i - 1]["endedAt"], 1e-6);
        }
        total += segments[i]["durationSeconds"].get<double>();
    }
    // The first kept segment must start at least the 1 s pre-roll before the mark.
    EXPECT_LE(segments[0]["startedAt"], markedAt - 1.0);
    EXPECT_GE(segments.back()["endedAt"], manifest["retainThrough"]);
    int frames = 0;
    // The decoded span must match the summed manifest durations within 0.1 s, so the manifest's
    // timing and the media agree.
    EXPECT_NEAR(decodedDuration(manifest, output.path() / "clip.mp4", frames), total, 0.1);
    // 15 is half the requested rate, so more than half the requested frames must actually decode.
    EXPECT_GT(frames, total * 15);  // 30 fps requested; a busy machine may skip some

    // Later segments push the unpinned early ones out of the 3 s buffer; the trade's stay.
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(waitForEvent("segment-finalized", 10s).is_null());
    // Five more 1 s segments overflow the 3 s buffer. The first segment, which lies outside the
    // trade, is deleted, while the trade's segments and their init segment remain.
    EXPECT_FALSE(fs::exists(firstSegment["path"].get<std::string>()));
    for (const auto& segment : segments) EXPECT_TRUE(fs::exists(segment["path"].get<std::string>()));
    EXPECT_TRUE(fs::exists(segments[0]["initializationPath"].get<std::string>()));

    // Stopping with an open trade completes it at the end of the recorded media.
    ASSERT_EQ(request("markTrade", {{"sessionId", "open"}, {"occurredAt", epochNow()}, {"preRollSeconds", 0}})["ok"], true);
    const auto stopped = request("stopCapture");
    ASSERT_EQ(stopped["ok"], true);
    EXPECT_EQ(stopped["result"]["phase"], "idle");
    // The one-second timeout expects the completion event to follow the stop response closely.
    const auto closed = waitForEvent("trade-completed", 1s, [](const nlohmann::json& m) { return m.value("sessionId", "") == "open"; });
    ASSERT_FALSE(closed.is_null());
    // With no endTrade sent, the exit time equals the retention end, both set from the end of the
    // recorded media.
    EXPECT_EQ(closed["exitOccurredAt"], closed["retainThrough"]);
    // Repeated stopCapture on an idle helper still answers, reporting idle with zero frames
    // captured.
    EXPECT_EQ(request("stopCapture")["result"]["phase"], "idle");
    EXPECT_EQ(request("stopCapture")["result"]["framesCaptured"], 0);
}

TEST_F(CaptureCommands, TheChartWatcherChecksItsPayloadThenScansTheRecordedChartWindowUntilStopped) {
    ASSERT_EQ(startCapture(10)["ok"], true);
    // Each payload must be refused with exactly this message. The refused 249.4 and the accepted
    // 249.5 below show that scanIntervalMilliseconds is rounded before the 250 to 5000 range
    // check. The text "2" is not taken as a number.
    const std::pair<nlohmann::json, std::string> refused[] = {
        {{{"scanIntervalMilliseconds", 249.4}}, "scanIntervalMilliseconds must be between 250 and 5000."},
        {{{"closeConfirmations", 21}, {"openConfirmations", 0}}, "openConfirmations must be between 1 and 10."},
        {{{"changeConfirmations", "2"}}, "changeConfirmations must be a finite number."},
        {{{"chartPlatform", "TradingView"}}, R"(chartPlatform must be "auto", "tradingview" or "wealthcharts", not "TradingView".)"},
    };
    for (const auto& [payload, message] : refused) {
        const auto answer = request("startChartWatcher", payload);
        EXPECT_EQ(answer["ok"], false) << payload.dump();
        EXPECT_EQ(answer["error"], "Invalid payload: " + message) << payload.dump();
    }
    // Refused starts leave the watcher stopped, and the window being recorded counts as an
    // eligible source.
    EXPECT_EQ(request("chartWatcherStatus")["result"]["phase"], "stopped");
    EXPECT_EQ(request("chartWatcherStatus")["result"]["sourceEligible"], true);

    // The symbol is sent padded with spaces, which the trimming reader accepts, and 249.5 is
    // reported back as 250.
    const auto started = request("startChartWatcher", {{"symbol", " es "}, {"scanIntervalMilliseconds", 249.5}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    EXPECT_EQ(started["result"]["phase"], "watching");
    EXPECT_EQ(started["result"]["scanIntervalMilliseconds"], 250);
    EXPECT_EQ(started["result"]["sourceId"], "window:" + windowId);
    EXPECT_FALSE(waitForEvent("chart-watcher-status", 5s).is_null());
    // A chart without a position: scans complete and find nothing, with no failure.
    const auto scanned = waitForEvent("chart-watcher-status", 30s, [](const nlohmann::json& s) {
        return s.value("scansCompleted", 0) >= 10;
    });
    ASSERT_FALSE(scanned.is_null());
    EXPECT_EQ(scanned["positiveScans"], 0);
    EXPECT_EQ(scanned["ocrErrors"], 0);
    EXPECT_EQ(request("chartWatcherDiagnostics")["result"]["detectorVersion"], "tradingview-position-label-v2");

    const auto stopped = request("stopChartWatcher");
    EXPECT_EQ(stopped["result"]["phase"], "stopped");
    EXPECT_EQ(stopped["result"]["message"], "Chart watcher stopped.");
    EXPECT_GE(stopped["result"]["scansCompleted"], 10);
    // After the stop, a status request returns the same result object that the stop response
    // carried.
    EXPECT_EQ(request("chartWatcherStatus")["result"], stopped["result"]);
}

TEST_F(CaptureCommands, AVanishedWindowIsReportedAndEndOfInputStopsTheCapture) {
    ASSERT_EQ(startCapture(10)["ok"], true);
    ASSERT_FALSE(waitForEvent("capture-preview", 10s).is_null());

    // Ending the demo process makes the captured window vanish mid-capture.
    demo->kill(SIGTERM);
    ASSERT_TRUE(demo->wait(5s));
    const auto failure = waitForEvent("capture-error", 10s);
    ASSERT_FALSE(failure.is_null());
    EXPECT_FALSE(failure["message"].get<std::string>().empty());
    const auto errorStatus = waitForEvent("capture-status", 2s, [](const nlohmann::json& s) { return s.value("phase", "") == "error"; });
    ASSERT_FALSE(errorStatus.is_null());
    // A restartCount of 0 shows that the error status is sent before any restart attempt.
    EXPECT_EQ(errorStatus["restartCount"], 0);
    // One restart attempt after the pause; the window is gone, so it fails and says so.
    const auto restart = waitForEvent("capture-error", 10s, [](const nlohmann::json& e) {
        return e.value("message", "").starts_with("Could not restart");
    });
    ASSERT_FALSE(restart.is_null());
    EXPECT_THAT(restart["message"].get<std::string>(), ::testing::StartsWith("Could not restart the capture stream: "));
    // The helper keeps answering requests after the failed restart.
    EXPECT_EQ(request("ping")["ok"], true);

    // Closing input while the capture is in error must still stop it, write an idle status and
    // exit with status 0.
    helper->closeStdin();
    const auto rest = helper->readAllStdout(20s);
    EXPECT_THAT(rest, ::testing::HasSubstr(R"("phase":"idle")"));
    EXPECT_EQ(helper->wait(20s), 0);
    EXPECT_THAT(helper->stderrSoFar(), ::testing::HasSubstr("Standard input closed; stopping capture."));
    // Resetting helper makes TearDown skip its own close and wait, since both already happened
    // here.
    helper.reset();
}

TEST_F(CaptureCommands, SIGTERMDuringAPostRollFinishesTheTradeAndExitsCleanly) {
    ASSERT_EQ(startCapture(10)["ok"], true);
    // Two finished segments give the 1 s pre-roll recorded media to cover.
    ASSERT_FALSE(waitForEvent("segment-finalized", 15s).is_null());
    ASSERT_FALSE(waitForEvent("segment-finalized", 10s).is_null());
    const auto marked = request("markTrade", {{"sessionId", "signal"}, {"occurredAt", epochNow()}, {"preRollSeconds", 1.0}});
    ASSERT_EQ(marked["ok"], true) << marked.dump();
    std::this_thread::sleep_for(1500ms);
    // A post-roll far longer than the test: the signal arrives in the middle of it.
    const auto ended = request("endTrade", {{"sessionId", "signal"}, {"occurredAt", epochNow()}, {"postRollSeconds", 60}});
    ASSERT_EQ(ended["ok"], true) << ended.dump();
    // The 60 s post-roll keeps the trade in its post-roll phase, and its manifest is already on
    // disk with that status.
    ASSERT_EQ(ended["result"]["status"]["phase"], "post-roll");
    const std::string manifestPath = ended["result"]["manifest"]["manifestPath"];
    ASSERT_EQ(nlohmann::json::parse(testing::readWholeFile(manifestPath))["status"], "post-roll");
    std::this_thread::sleep_for(1500ms);

    // The signal arrives mid post-roll; the helper must still exit with status 0 and log which
    // signal it received.
    helper->kill(SIGTERM);
    const auto rest = helper->readAllStdout(20s);
    EXPECT_EQ(helper->wait(20s), 0) << helper->stderrSoFar();
    EXPECT_THAT(helper->stderrSoFar(), ::testing::HasSubstr("] [HalvexMacHelper] Received SIGTERM; stopping capture.\n"));
    // The client is told, and the manifest on disk is complete, its last segment included.
    EXPECT_THAT(rest, ::testing::HasSubstr(R"("event":"trade-completed")"));
    // The manifest is reread from disk after the exit and must now be ready, so the trade was
    // finished before the process ended.
    const auto manifest = nlohmann::json::parse(testing::readWholeFile(manifestPath));
    EXPECT_EQ(manifest["status"], "ready");
    const auto& segments = manifest["segments"];
    ASSERT_GE(segments.size(), 3u);
    double total = 0;
    for (const auto& segment : segments) {
        EXPECT_TRUE(fs::exists(segment["path"].get<std::string>())) << segment.dump();
        total += segment["durationSeconds"].get<double>();
    }
    // The last segment ends at or after the trade's exit time, so media up to the exit is in the
    // clip even though the post-roll was cut short.
    EXPECT_GE(segments.back()["endedAt"].get<double>(), ended["result"]["manifest"]["exitOccurredAt"].get<double>());
    int frames = 0;
    EXPECT_NEAR(decodedDuration(manifest, output.path() / "clip.mp4", frames), total, 0.1);
    EXPECT_GT(frames, total * 15);  // 30 fps requested; a busy machine may skip some
    helper.reset();
}

}  // namespace
}  // namespace halvex
