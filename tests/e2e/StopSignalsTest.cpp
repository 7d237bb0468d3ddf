/*
 * Checks that SIGTERM, SIGINT and SIGHUP each stop the helper with exit status 0 and a log line
 * naming the signal. One test covers standard streams; the other covers a helper serving a Unix
 * control socket and writing a log file. Each case waits for a ping answer before signalling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UnixSocketListener.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;
using ::testing::StartsWith;

const std::string pingRequest = "{\"id\":\"1\",\"command\":\"ping\"}\n";
const std::string pingAnswer = R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})";

struct StopSignal {
    int number;
    std::string name;
};
// The name is matched in the log line and tagged on each failure.
const StopSignal stopSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

TEST(StopSignals, EachEndsTheStandardStreamsLoopLikeEndOfInput) {
    for (const auto& signal : stopSignals) {
        auto helper = launchHelper({});
        // An answer means the request loop runs, and the signals are read from then on.
        helper->writeStdin(pingRequest);
        ASSERT_EQ(helper->readStdoutLine(10s), pingAnswer) << signal.name;
        helper->kill(signal.number);
        // Status 0 and no "Standard input closed" line show that the stop came from the signal and
        // not from end of input.
        EXPECT_EQ(helper->wait(10s), 0) << signal.name;
        EXPECT_THAT(helper->stderrSoFar(), AllOf(HasSubstr("] [HalvexMacHelper] Received " + signal.name + "; stopping capture.\n"),
                                                 Not(HasSubstr("Standard input closed"))));
    }
}

TEST(StopSignals, OverTheSocketTheLogFileNamesTheSignal) {
    testing::TemporaryDirectory directory;
    const auto socketPath = directory.file("control.sock");
    const auto logPath = directory.file("helper.log");
    // The listener exists before launch so the helper has a socket to connect to. Its first line
    // must be the hello event.
    testing::UnixSocketListener listener(socketPath);
    auto helper = launchHelper({"--socket", socketPath, "--log-file", logPath});
    ASSERT_TRUE(listener.accept(10s));
    ASSERT_THAT(listener.readLine(10s), Optional(StartsWith(R"({"event":"hello")")));
    listener.send(pingRequest);
    // A ping answered over the socket shows the request loop is running before the signal is sent.
    ASSERT_EQ(listener.readLine(10s), pingAnswer);
    helper->kill(SIGTERM);
    EXPECT_EQ(helper->wait(10s), 0);
    // Here the message goes to the log file, and no line may claim the control socket was closed.
    EXPECT_THAT(testing::readWholeFile(logPath),
                AllOf(HasSubstr("] [HalvexMacHelper] Received SIGTERM; stopping capture.\n"),
                      Not(HasSubstr("closed the control socket"))));
}

}  // namespace
}  // namespace halvex
