#pragma once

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

// A task queue with one thread of its own that runs the work items and fires the timers. Dropping
// the last reference ends the thread after the work already queued (timers no longer fire), even
// from a task on the queue itself.
class SerialQueue : public TaskQueue {
public:
    static std::shared_ptr<SerialQueue> create(std::string label, std::shared_ptr<Clock> clock = RealClock::shared());
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return state_->label; }
    const std::shared_ptr<Clock>& clock() const override { return state_->clock; }
    bool isCurrent() const override;

    void async(std::function<void()> work) override;
    std::shared_ptr<QueueTimer> after(double delaySeconds, std::function<void()> work) override;
    std::shared_ptr<QueueTimer> repeating(double intervalSeconds, std::function<void()> work) override;

private:
    // Shared with the worker thread, so the thread can finish safely even when the queue is
    // destroyed from one of its own work items.
    struct State {
        std::string label;
        std::shared_ptr<Clock> clock;
        std::mutex lock;
        std::condition_variable condition;
        TaskSchedule schedule;
        bool stopping = false;
    };

    explicit SerialQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}
    static void run(const std::shared_ptr<State>& state);
    std::shared_ptr<QueueTimer> schedule(double delaySeconds, double intervalSeconds, std::function<void()> work);

    std::shared_ptr<State> state_;
    std::shared_ptr<std::function<void()>> wake_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace halvex
