/*
 * Tests of the helper's line protocol on standard input and output with no socket in use. They
 * cover the order of answers; empty, miscased, CRLF-ended and unterminated lines; the shutdown
 * command; options that leave the streams in use; an output nobody reads; deeply nested JSON; and
 * permissions and identity with and without an X display. Each test launches its own helper,
 * writes request lines, reads answer lines with timeouts, and expects exit status 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The answers are compared as exact text, so this member order, with keys alphabetical, must match
// the helper's output byte for byte.
const std::string pingAnswer = R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})";

TEST(StandardStreams, AnswersEachLineInOrderAndStopsAtEndOfInput) {
    auto helper = launchHelper({});
    // The five lines exercise distinct cases. The empty line is reported as malformed. "Ping" is
    // refused because command names are case-sensitive. The CRLF-ended line is still parsed. The
    // last line, with no newline, is answered after input closes. The reused id "1" is simply
    // answered again.
    helper->writeStdin("{\"id\":\"1\",\"command\":\"ping\"}\n"
                       "\n"
                       "{\"id\":\"2\",\"command\":\"Ping\"}\n"
                       "{\"id\":\"3\",\"command\":\"endTrade\",\"payload\":{}}\r\n"
                       "{\"id\":\"1\",\"command\":\"ping\"}");
    helper->closeStdin();
    std::vector<std::string> lines;
    while (const auto line = helper->readStdoutLine(10s)) lines.push_back(*line);
    EXPECT_EQ(helper->wait(10s), 0);
    EXPECT_THAT(lines,
                ElementsAre(pingAnswer,
                            // An empty line on standard input is not skipped: it is a malformed request.
                            StartsWith(R"({"event":"protocol-error","result":{"message":"Malformed request: )"),
                            R"({"error":"Invalid payload: Unknown command 'Ping'.","id":"2","ok":false,"type":"response"})",
                            R"({"error":"No capture session is running.","id":"3","ok":false,"type":"response"})",
                            pingAnswer));
    EXPECT_THAT(helper->stderrSoFar(), HasSubstr("] [HalvexMacHelper] Standard input closed; stopping capture.\n"));
}

TEST(StandardStreams, ShutdownAnswersThenEndsWithoutReadingFurther) {
    auto helper = launchHelper({});
    // The ping after shutdown is never answered, and the helper exits even though the test never
    // closes its input.
    helper->writeStdin("{\"id\":\"1\",\"command\":\"shutdown\"}\n{\"id\":\"2\",\"command\":\"ping\"}\n");
    const auto answer = helper->readStdoutLine(10s);
    ASSERT_TRUE(answer);
    EXPECT_THAT(*answer, AllOf(StartsWith(R"({"id":"1","ok":true,"result":{)"), HasSubstr(R"("phase":"idle")")));
    EXPECT_EQ(helper->wait(10s), 0);
    EXPECT_EQ(helper->readStdoutLine(1s), std::nullopt);
    // Shutdown is not the end of input: nothing about closed input is logged.
    EXPECT_THAT(helper->stderrSoFar(), Not(HasSubstr("Standard input closed")));
}

TEST(StandardStreams, OptionsWithoutAUsableSocketStillServeStandardStreams) {
    // A bare --socket, a token with no socket, and a log file each still leave requests served on
    // standard output.
    const std::vector<std::vector<std::string>> commandLines{{}, {"--socket"}, {"--token", "abc"}, {"--log-file", "/tmp/x"}};
    for (const auto& arguments : commandLines) {
        auto helper = launchHelper(arguments);
        helper->writeStdin("{\"id\":\"1\",\"command\":\"ping\"}\n");
        EXPECT_EQ(helper->readStdoutLine(10s), pingAnswer);
        helper->closeStdin();
        EXPECT_EQ(helper->wait(10s), 0);
    }
}

TEST(StandardStreams, AnOutputWhoseReaderIsGoneFailsQuietly) {
    auto helper = launchHelper({});
    // The test's read end is gone, so every one of the 20 ping answers is written to a pipe that
    // nobody reads.
    helper->closeStdout();
    for (int i = 0; i < 20; ++i) helper->writeStdin("{\"id\":\"1\",\"command\":\"ping\"}\n");
    helper->closeStdin();
    // No SIGPIPE death: the helper reaches its end-of-input stop and exits normally.
    EXPECT_EQ(helper->wait(10s), 0);
    EXPECT_THAT(helper->stderrSoFar(), HasSubstr("Standard input closed; stopping capture."));
}

// A request whose payload nests 15,000 arrays (a 30 KB line), with its id before or after it.
std::string deeplyNestedRequest(const std::string& id, bool idFirst) {
    // The payload is 15,000 '[' then "1" then 15,000 ']', plus the {"v": wrapper. Placing the id
    // before or after it checks that the id is recovered either way.
    const std::string payload = R"({"v":)" + std::string(15'000, '[') + "1" + std::string(15'000, ']') + "}";
    const std::string idMember = R"("id":")" + id + "\"";
    return idFirst ? "{" + idMember + R"(,"command":"ping","payload":)" + payload + "}"
                   : R"({"command":"ping","payload":)" + payload + "," + idMember + "}";
}

TEST(StandardStreams, ADeeplyNestedRequestIsAnsweredWithItsIdAndTheHelperGoesOn) {
    auto helper = launchHelper({});
    helper->writeStdin(deeplyNestedRequest("before", true) + "\n" + deeplyNestedRequest("after", false) + "\n" +
                       "{\"id\":\"1\",\"command\":\"ping\"}\n");
    // Both nested requests must be refused as malformed while still echoing their own id. The
    // plain ping that follows shows the helper goes on.
    for (const std::string id : {"before", "after"}) {
        EXPECT_THAT(helper->readStdoutLine(10s),
                    ::testing::Optional(AllOf(StartsWith(R"({"error":"Malformed request: )"),
                                              ::testing::EndsWith(R"(","id":")" + id + R"(","ok":false,"type":"response"})"))));
    }
    EXPECT_EQ(helper->readStdoutLine(10s), pingAnswer);
    helper->closeStdin();
    EXPECT_EQ(helper->wait(10s), 0);
}

TEST(StandardStreams, PermissionsFollowTheXDisplay) {
    {
        // This helper has no X display, so both permissions report false.
        auto helper = launchHelper({});
        helper->writeStdin("{\"id\":\"p\",\"command\":\"permissions\"}\n");
        EXPECT_EQ(helper->readStdoutLine(10s),
                  R"({"id":"p","ok":true,"result":{"accessibility":false,"screen":false},"type":"response"})");
    }
    testing::XvfbServer xvfb(640, 480);
    ASSERT_TRUE(xvfb.running());
    // On a running Xvfb both permissions turn true. Identity must report the tested executable's
    // path and the helper's own pid.
    auto helper = launchHelper({}, {{"DISPLAY", xvfb.display()}});
    helper->writeStdin("{\"id\":\"p\",\"command\":\"permissions\"}\n{\"id\":\"i\",\"command\":\"identity\"}\n");
    EXPECT_EQ(helper->readStdoutLine(10s),
              R"({"id":"p","ok":true,"result":{"accessibility":true,"screen":true},"type":"response"})");
    const auto identity = nlohmann::json::parse(helper->readStdoutLine(10s).value_or("{}"));
    EXPECT_EQ(identity["result"]["executablePath"], testing::helperExecutablePath());
    EXPECT_EQ(identity["result"]["screenPermission"], true);
    EXPECT_EQ(identity["result"]["processId"], helper->pid());
    helper->closeStdin();
    EXPECT_EQ(helper->wait(10s), 0);
}

}  // namespace
}  // namespace halvex
