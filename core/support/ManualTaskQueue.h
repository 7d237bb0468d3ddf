#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/support/Clock.h"
#include "core/support/TaskQueue.h"
#include "core/support/TaskSchedule.h"

namespace halvex {

// A task queue for tests: nothing runs until the thread that created it (its driver) calls
// runUntilIdle() or runUntil(); tasks and timers then run on that thread, in the same order a
// SerialQueue would run them, with time taken from a manual clock. Other threads may submit work
// at any time. `sync` from the driver runs everything submitted before it and then its own work;
// `sync` from another thread waits until the driver runs it. An operation that waits for other
// tasks to run (a stop that waits for drains) must therefore be called from another thread.
class ManualTaskQueue : public TaskQueue {
public:
    static std::shared_ptr<ManualTaskQueue> create(std::shared_ptr<ManualClock> clock,
                                                   std::string label = "manual task queue");

    const std::shared_ptr<Clock>& clock() const override { return clock_; }
    // The driver thread counts as on the queue.
    bool isCurrent() const override { return std::this_thread::get_id() == driver_; }
    void async(std::function<void()> work) override;
    std::shared_ptr<QueueTimer> after(double delaySeconds, std::function<void()> work) override;
    std::shared_ptr<QueueTimer> repeating(double intervalSeconds, std::function<void()> work) override;

    // Runs every task that is ready, including the ones those tasks submit and the timers the clock
    // has reached, until nothing is left; returns how many ran. Driver thread only.
    int runUntilIdle();
    // Runs ready tasks, waiting for work submitted by other threads, until `done` holds; false when
    // `timeout` of real time passes first. Driver thread only.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

protected:
    void runAndWait(const std::function<void()>& task) override;

private:
    ManualTaskQueue(std::shared_ptr<Clock> clock, std::string label)
        : clock_(std::move(clock)), label_(std::move(label)), driver_(std::this_thread::get_id()) {}
    std::shared_ptr<QueueTimer> schedule(double delaySeconds, double intervalSeconds, std::function<void()> work);
    // Runs the next ready task; false when there is none.
    bool runOne();

    const std::shared_ptr<Clock> clock_;
    const std::string label_;
    const std::thread::id driver_;
    std::mutex lock_;
    std::condition_variable submitted_;
    TaskSchedule schedule_;
    int runningTasks_ = 0;  // driver only: tasks running now, nested syncs included
};

}  // namespace halvex
