/*
 * Drives a HelperController with whole protocol lines and checks the bytes it writes back, with no
 * capture session running. Each answer goes through a ProtocolOutput into a non-blocking pipe. The
 * fixture waits for that output to flush and then drains the pipe, so each check sees exactly the
 * lines one request produced. The display probe gives accessibility but no screen, and the
 * permission and identity answers repeat that. Argument parsing is checked on its own at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "core/support/FakeScreenAccessProbe.h"
#include "helper/entry/ArgumentValue.h"
#include "helper/entry/HelperController.h"
#include "helper/entry/ProtocolOutput.h"

namespace halvex {
namespace {

// A controller writing into a pipe, with a display probe that reports no X server.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Both ends are non-blocking, so the read loop in answer() stops at EAGAIN once the pipe
        // is empty instead of waiting for more bytes.
        ASSERT_EQ(::pipe2(channel_, O_NONBLOCK), 0);
        HelperEnvironment environment{
            std::make_shared<NativePermissions>(std::make_shared<FakeScreenAccessProbe>(DisplayAccess{true, false})),
            "/usr/bin/HalvexMacHelper"};
        output_ = ProtocolOutput::create(channel_[1]);
        controller_ = HelperController::create(output_, environment);
    }
    void TearDown() override {
        // Closing the output first joins its writer thread, so that thread is done with
        // channel_[1] before the descriptor is closed below.
        output_->close();
        ::close(channel_[0]);
        ::close(channel_[1]);
    }

    // Everything written in answer to `line`.
    std::string answer(const std::string& line, bool* endsLoop = nullptr) {
        // True when the request ends the command loop, as shutdown does.
        const bool ends = controller_->handle(line);
        if (endsLoop) *endsLoop = ends;
        // Waits up to 10 s until nothing is queued and no line is mid-write; false here means the
        // bytes read below may be incomplete.
        EXPECT_TRUE(output_->flush(10));
        std::string written;
        char chunk[65536];
        ssize_t count = 0;
        while ((count = ::read(channel_[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<std::size_t>(count));
        return written;
    }

    int channel_[2] = {-1, -1};
    std::shared_ptr<ProtocolOutput> output_;
    std::shared_ptr<HelperController> controller_;
};

TEST_F(ControllerFixture, AnswersEachLineAsTheProtocolSays) {
    // Expected lines are compared byte for byte, so keys are written sorted and without spaces; a
    // null payload is answered like an absent one, and command names are matched case-sensitively.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"1","command":"ping"})", R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})"},
        {R"({"id":"1","command":"ping","payload":null})", R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})"},
        {R"({"id":"2","command":"PING"})", R"({"error":"Invalid payload: Unknown command 'PING'.","id":"2","ok":false,"type":"response"})"},
        // A text the client sent is repeated whole, even past a U+0000 inside it.
        {R"({"id":"2","command":"PI\u0000NG"})", R"({"error":"Invalid payload: Unknown command 'PI\u0000NG'.","id":"2","ok":false,"type":"response"})"},
        {R"({"id":"3","command":"markTrade"})", R"({"error":"No capture session is running.","id":"3","ok":false,"type":"response"})"},
        {R"({"id":"3","command":"markTrade","payload":{"sessionId":""}})", R"({"error":"No capture session is running.","id":"3","ok":false,"type":"response"})"},
        {R"({"id":"4","command":"permissions"})", R"({"id":"4","ok":true,"result":{"accessibility":true,"screen":false},"type":"response"})"},
        {R"({"id":"5","command":"requestScreenPermission"})", R"({"id":"5","ok":true,"result":{"requiresRestart":false,"screen":false},"type":"response"})"},
    };
    // Each envelope is written as one line, hence the trailing line feed.
    for (const auto& [line, expected] : cases) EXPECT_EQ(answer(line), expected + "\n") << line;
}

TEST_F(ControllerFixture, WithoutACaptureTheWatcherIsReportedStoppedAndCannotStart) {
    const std::string stopped =
        R"({"changeConfirmations":2,"closeConfirmations":4,"consecutiveAbsent":0,"consecutivePresent":0,)"
        R"("heldAbsentScans":0,"message":"No capture session is running.","ocrErrors":0,"openConfirmations":2,)"
        R"("phase":"stopped","platform":"tradingview","positionLineHeld":false,"positionOpen":false,)"
        R"("positiveScans":0,"resolvedPlatform":"tradingview","scanIntervalMilliseconds":750,"scansCompleted":0,)"
        R"("sourceEligible":false,"supported":true,"viewportMoving":false})";
    for (const char* command : {"chartWatcherStatus", "stopChartWatcher"}) {
        // Parsed JSON is compared here, so key order and spacing do not matter; status and stop
        // both report the same stopped watcher.
        EXPECT_EQ(nlohmann::json::parse(answer(std::string(R"({"id":"w","command":")") + command + R"("})"))["result"],
                  nlohmann::json::parse(stopped))
            << command;
    }
    const auto diagnostics = nlohmann::json::parse(answer(R"({"id":"d","command":"chartWatcherDiagnostics"})"));
    EXPECT_EQ(diagnostics["result"]["detectorVersion"], "tradingview-position-label-v2");
    EXPECT_EQ(diagnostics["result"]["status"], nlohmann::json::parse(stopped));
    EXPECT_FALSE(diagnostics["result"]["requirements"].empty());
    EXPECT_FALSE(diagnostics["result"]["limitations"].empty());
}

TEST_F(ControllerFixture, EveryCaptureNeedingCommandIsRefusedBeforeItsPayloadIsRead) {
    for (const char* command : {"diagnosticFrame", "setPreviewEnabled", "markTrade", "endTrade", "releaseTrade",
                                "startChartWatcher", "watcherStability"}) {
        // 1e300 fits a double, so this payload parses, yet every one of these commands answers
        // with the no-capture refusal.
        const auto line = std::string(R"({"id":"c","command":")") + command + R"(","payload":{"x":1e300}})";
        EXPECT_EQ(answer(line), R"({"error":"No capture session is running.","id":"c","ok":false,"type":"response"})"
                                "\n")
            << command;
    }
}

TEST_F(ControllerFixture, MalformedLinesGetAnErrorWithTheirIdOrAProtocolError) {
    using ::testing::AllOf;
    using ::testing::EndsWith;
    using ::testing::StartsWith;
    // The id is found whether or not the rest of the line parses (1e400 does not fit a double).
    for (const char* line : {R"({"id":"9","command":3})", R"({"id":"9","command":"ping","payload":{"x":1e400}})",
                             R"({"payload":{"x":1e400},"command":"ping","id":"9"})"}) {
        // Each line has the string id "9", so the error comes back as a response carrying it,
        // whether the fault is a non-string command or a number too large for a double.
        EXPECT_THAT(answer(line), AllOf(StartsWith(R"({"error":"Malformed request: )"),
                                        EndsWith(R"(","id":"9","ok":false,"type":"response"})" "\n")))
            << line;
    }
    // A missing id, a numeric id, an empty line or text that is not JSON leaves no id to answer,
    // so a protocol-error event is written instead.
    for (const char* line : {R"({"command":"ping"})", R"({"id":5,"command":"ping"})", "", "not json"}) {
        EXPECT_THAT(answer(line),
                    AllOf(StartsWith(R"({"event":"protocol-error","result":{"message":"Malformed request: )"),
                          EndsWith("\"},\"type\":\"event\"}\n")))
            << line;
    }
}

TEST_F(ControllerFixture, IdentityDescribesThisProcess) {
    const auto identity = nlohmann::json::parse(answer(R"({"id":"i","command":"identity"})"));
    const auto& result = identity.at("result");
    // The controller runs in the test process, so the process id it reports is this one.
    EXPECT_EQ(result.at("processId"), ::getpid());
    EXPECT_EQ(result.at("bundleId"), "");
    EXPECT_FALSE(result.at("executablePath").get<std::string>().empty());
    EXPECT_EQ(result.at("screenPermission"), false);
    EXPECT_EQ(result.at("accessibilityPermission"), true);
    EXPECT_FALSE(result.contains("responsibleProcessId"));
}

TEST_F(ControllerFixture, StopCaptureAndShutdownWithoutCaptureAnswerTheIdleStatus) {
    bool ends = true;
    const auto stopped = nlohmann::json::parse(answer(R"({"id":"s","command":"stopCapture"})", &ends));
    // Stopping when no capture is running does not end the loop.
    EXPECT_FALSE(ends);
    EXPECT_EQ(stopped.at("result").at("phase"), "idle");
    // A second stop is answered exactly like the first.
    EXPECT_EQ(answer(R"({"id":"s","command":"stopCapture"})"), answer(R"({"id":"s","command":"stopCapture"})"));
    const auto shutdown = nlohmann::json::parse(answer(R"({"id":"d","command":"shutdown"})", &ends));
    // Shutdown ends the loop but reports the same idle status that stopCapture gave.
    EXPECT_TRUE(ends);
    EXPECT_EQ(shutdown.at("result"), stopped.at("result"));
}

TEST_F(ControllerFixture, ACommandsFailureLeavesTheLoopRunning) {
    bool ends = true;
    // An unknown command gets an error answer but leaves the loop running, as the ping that
    // follows shows.
    answer(R"({"id":"1","command":"nope"})", &ends);
    EXPECT_FALSE(ends);
    EXPECT_EQ(answer(R"({"id":"2","command":"ping"})", &ends),
              R"({"id":"2","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})" "\n");
    EXPECT_FALSE(ends);
}

TEST(ArgumentValue, FirstOccurrenceDecides) {
    using Arguments = std::vector<std::string>;
    // Only the first "--socket" counts, and the argument after it is its value.
    EXPECT_EQ(argumentValue("--socket", Arguments{"h", "--socket", "/s", "--socket", "/t"}), "/s");
    // A flag with nothing after it has no value.
    EXPECT_EQ(argumentValue("--socket", Arguments{"h", "--socket"}), std::nullopt);
    // The argument after the flag is taken as it stands, even when it is the flag again.
    EXPECT_EQ(argumentValue("--socket", Arguments{"h", "--socket", "--socket", "/t"}), "--socket");
    EXPECT_EQ(argumentValue("--token", Arguments{"h"}), std::nullopt);
}

}  // namespace
}  // namespace halvex
