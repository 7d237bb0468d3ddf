/*
 * These tests run the helper as a child process that connects as a client to a Unix socket the
 * test listens on, then check its newline-delimited JSON conversation. A hello event always comes
 * first. After that, each request line gets one response line in the order sent. The helper exits
 * with status 0 once the listener closes the connection. If no listener appears it keeps retrying,
 * then gives up with status 2, and it refuses socket paths longer than 103 bytes at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UnixSocketListener.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::StartsWith;

// The expected ping reply, compact and with sorted keys, shared by two tests.
const std::string pingAnswer = R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})";

TEST(ControlSocket, HelloFirstThenLinesAsTheyArriveAndExitWhenTheClientCloses) {
    testing::TemporaryDirectory directory;
    const auto socketPath = directory.file("control.sock");
    const auto logPath = directory.file("helper.log");
    testing::UnixSocketListener listener(socketPath);
    // The token given here must come back unchanged in the hello event.
    auto helper = launchHelper({"--socket", socketPath, "--token", "secret/42", "--log-file", logPath});
    ASSERT_TRUE(listener.accept(10s));

    const auto hello = listener.readLine(10s);
    ASSERT_TRUE(hello);
    const auto parsed = nlohmann::json::parse(*hello);
    std::vector<std::string> keys;
    // nlohmann::json stores objects sorted by key, so this checks only the set of keys; the
    // raw-text check below is what pins the order the helper wrote.
    for (const auto& [key, value] : parsed.at("result").items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"bundleId", "bundlePath", "launchMode", "processId", "protocolVersion",
                                              "screenPermission", "token", "version"}));
    // Only the prefix and suffix are pinned, because bundlePath and processId differ from run to
    // run.
    EXPECT_THAT(*hello,
                AllOf(StartsWith(R"({"event":"hello","result":{"bundleId":"","bundlePath":")"),
                      EndsWith(R"(,"screenPermission":false,"token":"secret/42","version":"0.3.0"},"type":"event"})")));
    // The hello must report the helper's own process id.
    EXPECT_EQ(parsed["result"]["processId"], helper->pid());

    // Blank lines are skipped silently; split and joined writes are whole lines.
    listener.send("   \n\n\t\n{\"id\":\"1\",");
    // The pause makes the first fragment likely to arrive in its own read, so the helper must join
    // a request split across writes.
    std::this_thread::sleep_for(50ms);
    // This write finishes the ping and also carries a whole second request, so one read may hold
    // more than one line.
    listener.send("\"command\":\"ping\"}\n{\"id\":\"2\",\"command\":\"releaseTrade\"}\n");
    EXPECT_EQ(listener.readLine(10s), pingAnswer);
    // The error response still carries the request's id.
    EXPECT_EQ(listener.readLine(10s), R"({"error":"No capture session is running.","id":"2","ok":false,"type":"response"})");
    // No third line arrives, so the three blank lines produced no response.
    EXPECT_EQ(listener.readLine(300ms), std::nullopt);

    listener.closeConnection();
    EXPECT_EQ(helper->wait(10s), 0);
    const auto log = testing::readWholeFile(logPath);
    EXPECT_THAT(log, HasSubstr("] [HalvexMacHelper] Halvex closed the control socket; stopping capture.\n"));
    EXPECT_THAT(helper->stderrSoFar(), HasSubstr("Halvex closed the control socket; stopping capture."));
}

TEST(ControlSocket, EveryLineIsAnsweredWhateverItsBytesNumbersOrDepth) {
    testing::TemporaryDirectory directory;
    const auto socketPath = directory.file("control.sock");
    testing::UnixSocketListener listener(socketPath);
    auto helper = launchHelper({"--socket", socketPath});
    ASSERT_TRUE(listener.accept(10s));
    ASSERT_THAT(listener.readLine(10s), Optional(StartsWith(R"({"event":"hello")")));
    // Only the start and end of a malformed-request error are fixed; the parser's detail in
    // between is left free.
    const auto malformedAnswer = [](const std::string& id) {
        return Optional(AllOf(StartsWith(R"({"error":"Malformed request: )"),
                              EndsWith(R"(","id":")" + id + R"(","ok":false,"type":"response"})")));
    };

    // A byte that is not UTF-8 no longer makes the line vanish: the request is run.
    listener.send("{\"id\":\"u\",\"command\":\"markTrade\",\"payload\":{\"sessionId\":\"t\xff\"}}\n");
    EXPECT_EQ(listener.readLine(10s), R"({"error":"No capture session is running.","id":"u","ok":false,"type":"response"})");
    // A number the decoder cannot hold, and 15,000 nested arrays (a 30 KB line): error responses with their ids.
    listener.send(R"({"id":"big","command":"ping","payload":{"x":1e400}})" "\n");
    // 1e400 is beyond the range of a double, so the line is answered as malformed instead of being
    // run.
    EXPECT_THAT(listener.readLine(10s), malformedAnswer("big"));
    listener.send(R"({"id":"deep","command":"ping","payload":{"v":)" + std::string(15'000, '[') + "1" +
                  std::string(15'000, ']') + "}}\n");
    EXPECT_THAT(listener.readLine(10s), malformedAnswer("deep"));
    // The connection still serves requests after the malformed lines.
    listener.send("{\"id\":\"1\",\"command\":\"ping\"}\n");
    EXPECT_EQ(listener.readLine(10s), pingAnswer);

    listener.closeConnection();
    EXPECT_EQ(helper->wait(10s), 0);
}

TEST(ControlSocket, KeepsRetryingUntilTheClientListens) {
    testing::TemporaryDirectory directory;
    const auto socketPath = directory.file("late.sock");
    auto helper = launchHelper({"--socket", socketPath});
    // The helper starts with nothing listening; three seconds later it must still be retrying.
    std::this_thread::sleep_for(3s);
    testing::UnixSocketListener listener(socketPath);
    ASSERT_TRUE(listener.accept(5s));
    EXPECT_THAT(listener.readLine(5s), Optional(StartsWith(R"({"event":"hello")")));
    listener.closeConnection();
    EXPECT_EQ(helper->wait(10s), 0);
}

TEST(ControlSocket, GivesUpAfterTenSecondsWithStatusTwo) {
    testing::TemporaryDirectory directory;
    const auto socketPath = directory.file("nobody.sock");
    const auto started = std::chrono::steady_clock::now();
    auto helper = launchHelper({"--socket", socketPath});
    // With no listener ever, the helper must exit with status 2 within the 20 s wait.
    EXPECT_EQ(helper->wait(20s), 2);
    const auto waited = std::chrono::steady_clock::now() - started;
    // At least 9.5 s must pass, so the helper does not give up early, with slack for timer
    // granularity.
    EXPECT_GE(waited, 9500ms);
    EXPECT_THAT(helper->stderrSoFar(), HasSubstr("] [HalvexMacHelper] Could not connect to " + socketPath +
                                                 ": Invalid payload: Could not connect to " + socketPath + ": "));
}

TEST(ControlSocket, PathsLongerThan103BytesAreRefusedAtOnce) {
    testing::TemporaryDirectory directory;
    const auto prefix = directory.path().string() + "/";
    // Pads the temporary directory prefix with 's' up to an exact byte length; with a 40-byte
    // prefix, exactly(104) appends 64 characters.
    const auto exactly = [&](std::size_t bytes) { return prefix + std::string(bytes - prefix.size(), 's'); };
    {
        // One byte over the limit fails within the 5 s wait, well before the ten-second retry
        // would end.
        const auto path = exactly(104);
        auto helper = launchHelper({"--socket", path});
        EXPECT_EQ(helper->wait(5s), 2);
        EXPECT_THAT(helper->stderrSoFar(),
                    HasSubstr("Could not connect to " + path + ": Invalid payload: The socket path is too long."));
    }
    // 103 bytes is the longest path that is accepted, and it connects normally.
    const auto path = exactly(103);
    testing::UnixSocketListener listener(path);
    auto helper = launchHelper({"--socket", path});
    ASSERT_TRUE(listener.accept(10s));
    EXPECT_THAT(listener.readLine(5s), Optional(StartsWith(R"({"event":"hello")")));
    listener.closeConnection();
    EXPECT_EQ(helper->wait(10s), 0);
}

}  // namespace
}  // namespace halvex
