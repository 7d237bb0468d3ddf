#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

#include "core/support/NativeLog.h"
#include "helper/entry/ProtocolOutput.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using Kind = ProtocolOutput::LineKind;
using ::testing::HasSubstr;
using ::testing::Not;

// The client's end of a socket pair with small buffers, so that a client that stops reading is
// felt after a few kilobytes. It reads only when asked to.
class Client {
public:
    Client() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        const int small = 4096;
        ::setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(ends_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    ~Client() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int helperEnd() const { return ends_[0]; }

    // The lines (without line feeds) up to and including `last`, or what came before `timeout`.
    std::vector<std::string> readThrough(const std::string& last, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        std::string pending;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{ends_[1], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char chunk[65536];
            const ssize_t count = ::read(ends_[1], chunk, sizeof chunk);
            if (count <= 0) break;
            pending.append(chunk, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                if (lines.back() == last) return lines;
            }
        }
        return lines;
    }

private:
    int ends_[2] = {-1, -1};
};

struct Sent {
    nlohmann::json envelope;
    Kind kind;
};

nlohmann::json event(const char* name, int place, const std::string& padding = "") {
    nlohmann::json result{{"place", place}};
    if (!padding.empty()) result["jpegBase64"] = padding;
    return {{"event", name}, {"result", result}, {"type", "event"}};
}

// A capture's traffic: a 6 KB preview per step, status lines of both kinds, trade events and
// responses; every line carries its place, so order and losses can be read off what arrives.
std::vector<Sent> captureTraffic(int steps) {
    const std::string picture(6000, 'A');
    std::vector<Sent> lines;
    for (int step = 0; step < steps; ++step) {
        lines.push_back({event("capture-preview", step, picture), Kind::preview});
        if (step % 3 == 0) lines.push_back({event("capture-status", step), Kind::captureStatus});
        if (step % 4 == 0) lines.push_back({event("chart-watcher-status", step), Kind::chartWatcherStatus});
        if (step % 5 == 0) {
            lines.push_back({{{"id", std::to_string(step)}, {"ok", true}, {"result", {{"place", step}}}, {"type", "response"}},
                             Kind::required});
        }
        if (step % 7 == 0) lines.push_back({event("trade-marked", step), Kind::required});
        if (step % 11 == 0) lines.push_back({event("segment-finalized", step), Kind::required});
    }
    lines.push_back({{{"id", "end"}, {"ok", true}, {"result", {{"place", steps}}}, {"type", "response"}}, Kind::required});
    return lines;
}

// Runs `work` on a thread and says whether it finished within `limit`; the thread is joined
// either way (`release` runs first when it did not, to let it finish), so a test never hangs.
bool finishesWithin(std::chrono::seconds limit, const std::function<void()>& work,
                    const std::function<void()>& release = [] {}) {
    std::promise<void> finished;
    auto future = finished.get_future();
    std::thread thread([&] {
        work();
        finished.set_value();
    });
    const bool inTime = future.wait_for(limit) == std::future_status::ready;
    if (!inTime) release();
    thread.join();
    return inTime;
}

TEST(ProtocolOutput, NeverWaitsOnAStalledClientAndShedsOnlyWhatANewerLineReplaces) {
    testing::TemporaryDirectory directory;
    const auto log = directory.file("helper.log");
    halvexSetLogFile(log);
    Client client;
    const auto output = ProtocolOutput::create(client.helperEnd(), {64 * 1024, 5.0});
    const auto sent = captureTraffic(300);  // about 1.8 MB: far past the budget and the socket's buffers
    const std::string last = sent.back().envelope.dump();

    std::vector<std::string> received;
    // Nobody reads until every write has returned: a write that waited for the client would wait for ever.
    const bool returned = finishesWithin(
        20s, [&] { for (const auto& line : sent) output->write(line.envelope, line.kind); },
        [&] { received = client.readThrough(last, 20s); });
    EXPECT_TRUE(returned) << "write() waited for the client to read";
    if (returned) received = client.readThrough(last, 20s);
    output->close();
    halvexSetLogFile(std::nullopt);

    std::map<std::string, std::size_t> placeInScript;
    std::vector<std::string> required;
    std::map<std::string, int> sentOfEvent;
    for (std::size_t index = 0; index < sent.size(); ++index) {
        placeInScript[sent[index].envelope.dump()] = index;
        if (sent[index].kind == Kind::required) required.push_back(sent[index].envelope.dump());
        sentOfEvent[sent[index].envelope.value("event", "response")] += 1;
    }
    std::vector<std::string> requiredReceived;
    std::map<std::string, int> receivedOfEvent;
    std::map<std::string, int> lastPlaceOfEvent;
    std::size_t previous = 0;
    for (const auto& line : received) {
        const auto found = placeInScript.find(nlohmann::json::parse(line).dump());
        ASSERT_NE(found, placeInScript.end()) << "not a line that was written: " << line.substr(0, 200);
        if (found->second != 0) {
            EXPECT_GT(found->second, previous) << "out of order: " << line.substr(0, 200);
        }
        previous = found->second;
        const auto& envelope = sent[found->second].envelope;
        if (sent[found->second].kind == Kind::required) requiredReceived.push_back(line);
        const auto name = envelope.value("event", "response");
        receivedOfEvent[name] += 1;
        lastPlaceOfEvent[name] = envelope["result"]["place"];
    }
    // Responses and trade and segment events all arrive, in the order they were written.
    EXPECT_EQ(requiredReceived, required);
    // Previews were dropped and status lines replaced, but the newest status of each kind arrived.
    const int droppedPreviews = sentOfEvent["capture-preview"] - receivedOfEvent["capture-preview"];
    const int replacedStatuses = sentOfEvent["capture-status"] - receivedOfEvent["capture-status"] +
                                 sentOfEvent["chart-watcher-status"] - receivedOfEvent["chart-watcher-status"];
    EXPECT_GT(droppedPreviews, 0);
    EXPECT_GT(replacedStatuses, 0);
    EXPECT_EQ(lastPlaceOfEvent["capture-status"], 297);
    EXPECT_EQ(lastPlaceOfEvent["chart-watcher-status"], 296);
    // Each episode is logged when it begins and when the queue has drained, with what it cost. The
    // socket's buffer may take the little that is left after shedding, so there can be several.
    const auto logged = testing::readWholeFile(log);
    const std::regex began(R"(\] \[HalvexMacHelper\] The client is not reading the control channel fast enough; )"
                           R"(previews are dropped and status lines replaced by newer ones until its queue drains\.\n)");
    const std::regex ended(R"(\] \[HalvexMacHelper\] The control channel's queue has drained; ([0-9]+) preview )"
                           R"(lines were dropped and ([0-9]+) status lines replaced by newer ones\.\n)");
    const auto episodes = std::distance(std::sregex_iterator(logged.begin(), logged.end(), began), std::sregex_iterator());
    int loggedPreviews = 0;
    int loggedStatuses = 0;
    int endings = 0;
    for (auto match = std::sregex_iterator(logged.begin(), logged.end(), ended); match != std::sregex_iterator(); ++match) {
        loggedPreviews += std::stoi((*match)[1]);
        loggedStatuses += std::stoi((*match)[2]);
        ++endings;
    }
    EXPECT_GE(episodes, 1);
    EXPECT_EQ(endings, episodes) << logged;
    EXPECT_EQ(loggedPreviews, droppedPreviews) << logged;
    EXPECT_EQ(loggedStatuses, replacedStatuses) << logged;
}

TEST(ProtocolOutput, AClientThatKeepsUpLosesNothing) {
    Client client;
    const auto output = ProtocolOutput::create(client.helperEnd(), {64 * 1024, 5.0});
    const auto sent = captureTraffic(40);
    std::vector<std::string> received;
    std::thread reader([&] { received = client.readThrough(sent.back().envelope.dump(), 20s); });
    // Paced below what the reader drains, so the queue never approaches its budget.
    for (const auto& line : sent) {
        output->write(line.envelope, line.kind);
        if (line.kind == Kind::preview) {
            EXPECT_TRUE(output->flush(10));
        }
    }
    reader.join();
    output->close();
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t index = 0; index < sent.size(); ++index) {
        EXPECT_EQ(nlohmann::json::parse(received[index]), sent[index].envelope) << index;
    }
}

TEST(ProtocolOutput, CloseWaitsForAReadingClientAndGivesUpOnOneThatNeverReads) {
    testing::TemporaryDirectory directory;
    const auto log = directory.file("helper.log");
    const std::string body(4000, 'r');
    const auto response = [&](int place) {
        return nlohmann::json{{"id", std::to_string(place)}, {"ok", true}, {"result", body}, {"type", "response"}};
    };
    {
        halvexSetLogFile(log);
        Client reading;
        const auto output = ProtocolOutput::create(reading.helperEnd(), {64 * 1024, 5.0});
        for (int place = 0; place < 50; ++place) output->write(response(place));
        std::vector<std::string> received;
        std::thread reader([&] { received = reading.readThrough(response(49).dump(), 20s); });
        output->close();
        reader.join();
        EXPECT_EQ(received.size(), 50u);
        output->write(response(50));  // after close(): dropped
        EXPECT_TRUE(reading.readThrough(response(50).dump(), 300ms).empty());
        halvexSetLogFile(std::nullopt);
        EXPECT_THAT(testing::readWholeFile(log), Not(HasSubstr("Gave up")));
    }
    halvexSetLogFile(log);
    Client neverReading;
    const auto output = ProtocolOutput::create(neverReading.helperEnd(), {64 * 1024, 0.5});
    for (int place = 0; place < 50; ++place) output->write(response(place));  // 200 KB, far past the socket's buffers
    // Closing the socket pair releases a close() that waits on the client for good.
    EXPECT_TRUE(finishesWithin(20s, [&] { output->close(); }, [&] { neverReading.readThrough("", 20s); }))
        << "close() waited for a client that never reads";
    halvexSetLogFile(std::nullopt);
    const auto logged = testing::readWholeFile(log);
    EXPECT_THAT(logged, ::testing::ContainsRegex("\\] \\[HalvexMacHelper\\] Gave up on [0-9]+ protocol lines the client "
                                                 "did not read within 0\\.5 s\\.\n"));
    // It gave up: the queue did not drain.
    EXPECT_THAT(logged.substr(logged.find("Gave up")), Not(HasSubstr("has drained")));
}

}  // namespace
}  // namespace halvex
