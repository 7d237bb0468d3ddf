#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/support/TaskQueue.h"

namespace halvex {

// The pending work and timers of one task queue, and the rule for what runs next: a due timer
// before queued work, timers in deadline order, work in submission order, a repeating timer put back
// one interval later (so a clock that jumps makes it fire once per interval). Not thread-safe: its
// queue guards it with its own lock.
class TaskSchedule {
public:
    void push(std::function<void()> work);
    // A timer due at `deadline` (uptime seconds) repeating every `intervalSeconds`, or once when the
    // interval is 0.
    std::shared_ptr<QueueTimer> schedule(double deadline, double intervalSeconds, std::function<void()> work);

    // The next task to run at uptime `now`: a due timer (unless `timersEnabled` is false), else
    // the oldest queued work; nothing when neither is ready. Cancelled timers are dropped on the way.
    std::optional<std::function<void()>> takeNext(double now, bool timersEnabled = true);
    // The earliest timer deadline, cancelled ones included; nothing without timers.
    std::optional<double> nextDeadline() const;
    bool hasWork() const { return !work_.empty(); }

private:
    struct Timer {
        std::shared_ptr<QueueTimer> handle;
        double intervalSeconds;  // 0 for a one-shot timer
        std::function<void()> work;
    };

    std::deque<std::function<void()>> work_;
    std::multimap<double, Timer> timers_;
};

// Runs one task, logging (with the queue's label) instead of letting an exception escape.
void halvexRunTaskLogged(const std::function<void()>& work, const std::string& queueLabel);

}  // namespace halvex
