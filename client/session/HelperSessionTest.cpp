#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "client/session/HelperSession.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex::client {
namespace {

using namespace std::chrono_literals;

// Run again as a stand-in helper in socket mode (HALVEX_TEST_HELLO_TOKEN set), this test binary
// connects to the --socket it is given and greets with that token instead of its --token.
const bool actsAsSocketHelper = [] {
    // Unset in an ordinary run, so the initializer returns false and the tests proceed; only the
    // child launched by AHelloWithoutOurTokenIsTurnedAway carries it.
    const char* token = std::getenv("HALVEX_TEST_HELLO_TOKEN");
    if (!token) return false;
    // A static initializer runs before main and has no argv, so the command line is read back from
    // /proc, where arguments are separated by NUL bytes.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
    std::string path;
    // Stops one short of the end so a --socket always has a following value; if it appears twice,
    // the last one wins.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--socket") path = arguments[i + 1];
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    const std::string hello = std::string(R"({"event":"hello","result":{"token":")") + token + R"("},"type":"event"})" + "\n";
    [[maybe_unused]] auto written = ::write(fd, hello.data(), hello.size());
    char byte;
    // Blocks on one byte so the connection stays open after the hello until the client closes it
    // or writes.
    [[maybe_unused]] auto got = ::read(fd, &byte, 1);  // until the client hangs up
    ::_exit(0);
}();

// A stand-in helper: for each request line it writes what the script says, then the answer.
constexpr const char* scriptedHelper = R"(#!/bin/sh
n=0
while IFS= read -r line; do
  n=$((n+1))
  case "$line" in
    *'"command":"ping"'*)
      echo '{"event":"capture-status","result":{"phase":"buffering"},"type":"event"}'
      echo 'this is no envelope'
      echo '{"id":"somebody-else","ok":true,"result":1,"type":"response"}'
      echo "{\"id\":\"ctl-$n\",\"ok\":true,\"result\":{\"version\":\"0.3.0\"},\"type\":\"response\"}" ;;
    *'"command":"markTrade"'*)
      case "$line" in
        *'"payload":{"sessionId":"T1"}'*) error="No capture session is running." ;;
        *) error="unexpected payload" ;;
      esac
      echo "{\"error\":\"$error\",\"id\":\"ctl-$n\",\"ok\":false,\"type\":\"response\"}" ;;
    *'"command":"quit"'*) exit 0 ;;
  esac
done
)";

class HelperSessionConversation : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = directory.file("fake-helper");
        testing::writeWholeFile(path, scriptedHelper);
        ::chmod(path.c_str(), 0755);
        // Members are destroyed in reverse order, so the session goes before the process group and
        // the folder holding the script.
        session = std::make_unique<HelperSession>(HelperProcess::launch(children, {.executable = path}));
        session->onUndecodableLine = [this](const std::string& line, const std::string&) { undecodable.push_back(line); };
    }

    testing::TemporaryDirectory directory;
    ChildProcessGroup children;
    std::unique_ptr<HelperSession> session;
    std::vector<std::string> undecodable;
};

// For ping the script writes an event, a line that is no envelope, a response for another id, and
// last the answer with id ctl-N, N being its own count of request lines; request has to pass over
// the first three and return the fourth.
TEST_F(HelperSessionConversation, MatchesResponsesByIdAndQueuesTheEventsInBetween) {
    EXPECT_EQ(session->request("ping", {}, 10s), (nlohmann::json{{"version", "0.3.0"}}));
    EXPECT_EQ(undecodable, std::vector<std::string>{"this is no envelope"});
    const auto event = session->nextEvent(0ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event, "capture-status");
    EXPECT_EQ(event->result["phase"], "buffering");
    EXPECT_FALSE(session->nextEvent(100ms));
}

TEST_F(HelperSessionConversation, AnErrorResponseThrowsTheHelpersTextAndTheEndOfItsOutputIsReported) {
    Payload payload;
    payload.values["sessionId"] = "T1";
    // The script gives this text only when the line carries exactly "payload":{"sessionId":"T1"},
    // so this also checks how the payload is written.
    EXPECT_THAT([&] { session->request("markTrade", payload, 10s); },
                ::testing::ThrowsMessage<HelperCommandError>("No capture session is running."));
    // The script exits on quit without writing a response, so the request ends in HelperGoneError.
    EXPECT_THROW(session->request("quit", {}, 10s), HelperGoneError);
    EXPECT_TRUE(children.waitFor(session->process().pid(), 10));
}

TEST(HelperSocketLaunch, AHelloWithoutOurTokenIsTurnedAway) {
    ChildProcessGroup children;
    HelperLaunchOptions options;
    options.executable = "/proc/self/exe";
    options.overSocket = true;
    // The child greets with this token rather than the one launch passes it, so the hello cannot
    // match.
    options.environment = {{"HALVEX_TEST_HELLO_TOKEN", "guessed"}};
    options.connectTimeoutSeconds = 10;
    EXPECT_THAT([&] { HelperProcess::launch(children, options); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("did not present our token")));
    children.endAll(1);
    EXPECT_TRUE(children.runningPids().empty());
}

TEST(HelperMessageDecoding, ReadsEveryEnvelopeAndRefusesOtherLines) {
    const auto success = HelperMessage::decode(R"({"id":"1","ok":true,"result":{"a":1},"type":"response"})");
    EXPECT_EQ(success.kind, HelperMessage::Kind::response);
    EXPECT_TRUE(success.ok);
    EXPECT_EQ(success.result, (nlohmann::json{{"a", 1}}));
    const auto failure = HelperMessage::decode(R"({"error":"Invalid payload: x","id":"2","ok":false,"type":"response"})");
    EXPECT_FALSE(failure.ok);
    EXPECT_EQ(failure.error, "Invalid payload: x");
    const auto event = HelperMessage::decode(R"({"event":"trade-completed","result":{},"type":"event"})");
    EXPECT_EQ(event.kind, HelperMessage::Kind::event);
    EXPECT_EQ(event.event, "trade-completed");
    // Refused in turn: empty text, a non-object, no type, ok as a string, an event without a name,
    // and an unknown type.
    for (const char* line : {"", "[1]", R"({"id":"1","ok":true})", R"({"type":"response","ok":"yes","id":"1"})",
                             R"({"type":"event"})", R"({"type":"other"})"}) {
        EXPECT_THROW(HelperMessage::decode(line), std::invalid_argument) << line;
    }
}

}  // namespace
}  // namespace halvex::client
