/*
 * Drives a helper over its standard streams with one JSON object per line. send writes a request
 * with a fresh id, and request, nextResponses, waitForEvent and collect all read through readLine,
 * which keeps every event with its read time and returns everything else. Events therefore pile up
 * in the shared deque whichever method is reading until waitForEvent consumes them.
 */
#include "tests/support/HelperConversation.h"

#include <gtest/gtest.h>

namespace halvex::testing {

using namespace std::chrono_literals;

double epochNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<nlohmann::json> HelperConversation::readLine(std::chrono::milliseconds timeout) {
    const auto line = helper_.readStdoutLine(timeout);
    if (!line) return std::nullopt;
    // nlohmann::json::parse throws on a line that is not JSON, so a stray line of output ends the
    // test with an exception.
    auto message = nlohmann::json::parse(*line);
    if (message["type"] == "event") {
        events_.push_back({std::move(message), epochNow()});
        // An empty json (null) tells callers something was read, so they go on reading instead of
        // taking it as a timeout.
        return nlohmann::json();
    }
    return message;
}

nlohmann::json HelperConversation::request(const std::string& command, const nlohmann::json& payload,
                                           std::chrono::milliseconds timeout) {
    const std::string id = send(command, payload);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto message = readLine(1s);
        // Responses with other ids are read and dropped while waiting, so a response to an earlier
        // send is lost here.
        if (message && !message->is_null() && (*message)["id"] == id) return *message;
    }
    ADD_FAILURE() << "no response to " << command;
    return {};
}

std::string HelperConversation::send(const std::string& command, const nlohmann::json& payload) {
    // Ids count up from "1" per conversation.
    const std::string id = std::to_string(++requests_);
    helper_.writeStdin(nlohmann::json{{"id", id}, {"command", command}, {"payload", payload}}.dump() + "\n");
    return id;
}

std::vector<nlohmann::json> HelperConversation::nextResponses(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<nlohmann::json> responses;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (responses.size() < count && std::chrono::steady_clock::now() < deadline) {
        // Reads in slices of at most a second so the deadline is checked between them.
        auto message = readLine(1s);
        if (message && !message->is_null()) responses.push_back(std::move(*message));
    }
    return responses;
}

nlohmann::json HelperConversation::waitForEvent(const std::string& name, std::chrono::milliseconds timeout,
                                                const std::function<bool(const nlohmann::json&)>& accept) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Kept events are searched oldest first; the match and every earlier event, matching or
        // not, are erased.
        for (auto event = events_.begin(); event != events_.end(); ++event) {
            const auto& message = event->message;
            if (message["event"] == name && (!accept || accept(message["result"]))) {
                auto result = message["result"];
                events_.erase(events_.begin(), event + 1);
                return result;
            }
        }
        // The deadline is checked after the search, so a zero timeout still finds an event already
        // kept.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        readLine(200ms);
    }
}

void HelperConversation::collect(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) readLine(200ms);
}

}  // namespace halvex::testing
