/*
 * Implements the test queue's two sides: any thread files work and timers into the shared
 * TaskSchedule under lock_, and only the driver takes it out through runOne, using the manual
 * clock's uptime to decide which timers are due. runUntilIdle and runUntil are loops over runOne;
 * runUntil also sleeps on submitted_ for work other threads send. runAndWait picks between the
 * base class's blocking wait, running inline, and queueing then driving.
 */
#include "core/support/ManualTaskQueue.h"

#include <algorithm>

namespace halvex {

// The constructor records the calling thread as driver_, so whoever calls create becomes the
// driver.
std::shared_ptr<ManualTaskQueue> ManualTaskQueue::create(std::shared_ptr<ManualClock> clock, std::string label) {
    return std::shared_ptr<ManualTaskQueue>(new ManualTaskQueue(std::move(clock), std::move(label)));
}

void ManualTaskQueue::async(std::function<void()> work) {
    std::lock_guard guard(lock_);
    schedule_.push(std::move(work));
    submitted_.notify_all();
}

std::shared_ptr<QueueTimer> ManualTaskQueue::after(double delaySeconds, std::function<void()> work) {
    return schedule(delaySeconds, 0, std::move(work));
}

std::shared_ptr<QueueTimer> ManualTaskQueue::repeating(double intervalSeconds, std::function<void()> work) {
    return schedule(intervalSeconds, intervalSeconds, std::move(work));
}

std::shared_ptr<QueueTimer> ManualTaskQueue::schedule(double delaySeconds, double intervalSeconds,
                                                      std::function<void()> work) {
    // The deadline is on the manual clock: a 2-second timer made at uptime 10 runs only after the
    // test moves the clock to 12.
    const double deadline = clock_->uptime() + std::max(0.0, delaySeconds);
    std::lock_guard guard(lock_);
    return schedule_.schedule(deadline, intervalSeconds, std::move(work));
}

bool ManualTaskQueue::runOne() {
    std::optional<std::function<void()>> work;
    {
        std::lock_guard guard(lock_);
        // The lock covers only the take, so the task can submit more work without deadlocking on
        // lock_.
        work = schedule_.takeNext(clock_->uptime());
    }
    if (!work) return false;
    // Lets runAndWait tell a sync issued from inside a running task.
    ++runningTasks_;
    halvexRunTaskLogged(*work, label_);
    --runningTasks_;
    return true;
}

void ManualTaskQueue::runAndWait(const std::function<void()>& task) {
    // Off the driver, the base class queues the task and blocks until the driver runs it.
    if (!isCurrent()) {
        TaskQueue::runAndWait(task);
        return;
    }
    // Inside a task, running at once keeps the promise that sync never deadlocks there, instead of
    // running other queued tasks nested inside this one.
    if (runningTasks_ > 0) {
        task();
        return;
    }
    // Outside any task, queueing behind earlier work and driving until the flag flips runs
    // everything submitted first, then this task.
    bool ran = false;
    async([&task, &ran] {
        task();
        ran = true;
    });
    runUntil([&ran] { return ran; });
}

int ManualTaskQueue::runUntilIdle() {
    int ran = 0;
    while (runOne()) ++ran;
    return ran;
}

bool ManualTaskQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // What `done` waits for may happen on another thread without any task, so it is checked again
    // every few milliseconds; timers wait for the clock, which only the test moves.
    constexpr auto recheck = std::chrono::milliseconds(5);
    while (!done()) {
        if (runOne()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock guard(lock_);
        // Wakes on a submission from async, or after the recheck or at the deadline, whichever
        // comes first: with 3 ms left it waits 3 ms, not 5.
        submitted_.wait_until(guard, std::min(deadline, now + recheck), [this] { return schedule_.hasWork(); });
    }
    return true;
}

}  // namespace halvex
