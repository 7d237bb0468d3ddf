#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/support/Clock.h"

namespace halvex {

// A timer scheduled on a task queue; cancelling stops future firings (a firing already running
// finishes). Dropping the handle does not cancel.
class QueueTimer {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// Where an owner's work runs, one task at a time, in the order submitted; timers fire on the same
// queue, due timers before queued work. `SerialQueue` runs the tasks on a thread of its own;
// `ManualTaskQueue` runs them when a test says so. Every method may be called from any thread. A
// task that throws is logged and the queue goes on.
class TaskQueue {
public:
    virtual ~TaskQueue() = default;

    // Runs `work` after everything submitted before it.
    virtual void async(std::function<void()> work) = 0;
    // Runs `work` once after `delaySeconds` of the queue's clock (negative counts as 0).
    virtual std::shared_ptr<QueueTimer> after(double delaySeconds, std::function<void()> work) = 0;
    // Runs `work` every `intervalSeconds`, first after one interval, until cancelled; when the clock
    // jumps over several intervals the timer fires once for each.
    virtual std::shared_ptr<QueueTimer> repeating(double intervalSeconds, std::function<void()> work) = 0;
    // True while the caller runs on this queue (inside one of its tasks, or for a manual queue on
    // the thread that drives it).
    virtual bool isCurrent() const = 0;
    virtual const std::shared_ptr<Clock>& clock() const = 0;

    // Runs `work` on the queue after the work already submitted and waits for it; returns its
    // result or rethrows its exception. Inside a task of the queue it runs at once instead of
    // deadlocking.
    template <typename Work>
    auto sync(Work&& work) -> std::invoke_result_t<Work> {
        using Result = std::invoke_result_t<Work>;
        std::packaged_task<Result()> task(std::forward<Work>(work));
        auto result = task.get_future();
        runAndWait([&task] { task(); });
        return result.get();
    }

protected:
    // Runs `task` as sync() describes and returns once it has run; `task` does not throw.
    virtual void runAndWait(const std::function<void()>& task);
};

}  // namespace halvex
