/*
 * Holds one queue's pending work in a deque and its timers in a multimap keyed by deadline, and
 * picks what runs next. halvexRunTaskLogged runs a task and turns any exception into a log line.
 */
#include "core/support/TaskSchedule.h"

#include <algorithm>

#include "core/support/DetailedError.h"
#include "core/support/NativeLog.h"

namespace halvex {

void TaskSchedule::push(std::function<void()> work) { work_.push_back(std::move(work)); }

std::shared_ptr<QueueTimer> TaskSchedule::schedule(double deadline, double intervalSeconds,
                                                   std::function<void()> work) {
    auto handle = std::make_shared<QueueTimer>();
    // A negative interval is clamped to 0, which makes the timer one-shot. A multimap lets timers
    // share a deadline.
    timers_.emplace(deadline, Timer{handle, std::max(0.0, intervalSeconds), std::move(work)});
    return handle;
}

std::optional<std::function<void()>> TaskSchedule::takeNext(double now, bool timersEnabled) {
    while (timersEnabled && !timers_.empty() && timers_.begin()->first <= now) {
        // extract keeps the node, so a repeating timer can go back in with only its key moved. For
        // example, one due at 2 with interval 2, polled at 6, fires and is reinserted at 4. The
        // next call fires it again.
        auto due = timers_.extract(timers_.begin());
        Timer& timer = due.mapped();
        if (timer.handle->cancelled()) continue;
        // The work is copied, not moved, because a repeating timer's reinserted node still needs
        // it.
        std::function<void()> work = timer.work;
        if (timer.intervalSeconds > 0) {
            due.key() += timer.intervalSeconds;
            timers_.insert(std::move(due));
        }
        return work;
    }
    // Queued work is reached only when no live timer is due.
    if (work_.empty()) return std::nullopt;
    auto work = std::move(work_.front());
    work_.pop_front();
    return work;
}

std::optional<double> TaskSchedule::nextDeadline() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

void halvexRunTaskLogged(const std::function<void()>& work, const std::string& queueLabel) {
    try {
        work();
    } catch (...) {
        halvexNativeLog("A task on " + queueLabel + " failed: " + halvexDetailedError(std::current_exception()));
    }
}

}  // namespace halvex
