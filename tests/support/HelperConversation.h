#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"

namespace halvex::testing {

// Speaks the protocol with a helper over its standard streams: a request waits for its own
// response while the events that pass meanwhile are kept, with the epoch time they were read, for
// waitForEvent to hand out in order.
class HelperConversation {
public:
    struct Event {
        nlohmann::json message;  // the whole envelope
        double readAt = 0;       // epoch seconds
    };

    explicit HelperConversation(ChildProcess& helper) : helper_(helper) {}

    // Sends a request without waiting for its response; its id.
    std::string send(const std::string& command, const nlohmann::json& payload = nlohmann::json::object());
    // The next `count` responses in the order they arrive, events kept meanwhile; fewer after `timeout`.
    std::vector<nlohmann::json> nextResponses(std::size_t count, std::chrono::milliseconds timeout);
    // The response envelope (with "ok", "result" or "error"); null after `timeout` without one.
    nlohmann::json request(const std::string& command, const nlohmann::json& payload = nlohmann::json::object(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The "result" of the first kept event called `name` that `accept` takes (every one when no
    // `accept`); it and the events before it are consumed. Null after `timeout` without one.
    nlohmann::json waitForEvent(const std::string& name, std::chrono::milliseconds timeout,
                                const std::function<bool(const nlohmann::json&)>& accept = {});
    // Reads for `duration`, keeping every event.
    void collect(std::chrono::milliseconds duration);

    std::deque<Event>& events() { return events_; }

private:
    // Reads one line: an event is kept and gives null, a response is returned; nothing on timeout.
    std::optional<nlohmann::json> readLine(std::chrono::milliseconds timeout);

    ChildProcess& helper_;
    std::deque<Event> events_;
    int requests_ = 0;
};

double epochNow();

}  // namespace halvex::testing
