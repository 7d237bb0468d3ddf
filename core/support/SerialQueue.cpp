/*
 * Runs a SerialQueue: create builds a State shared by the queue and its worker thread, registers a
 * waker so clock changes rouse the worker, and starts run. Submissions go into the schedule under
 * the state lock and notify the condition; the worker takes the next item ready at the clock's
 * uptime, runs it without the lock and otherwise sleeps until the next deadline or a notification.
 * The destructor sets stopping, and the worker returns once no queued work is left.
 */
#include "core/support/SerialQueue.h"

#include <algorithm>

namespace halvex {

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, std::shared_ptr<Clock> clock) {
    auto state = std::make_shared<State>();
    state->label = std::move(label);
    state->clock = std::move(clock);
    std::shared_ptr<SerialQueue> queue(new SerialQueue(state));
    // The clock holds the waker weakly and the waker holds the state weakly: neither keeps the other alive.
    std::weak_ptr<State> weakState = state;
    // The queue owns the only strong reference to this waker, so it lives exactly as long as the
    // queue.
    queue->wake_ = std::make_shared<std::function<void()>>([weakState] {
        if (const auto alive = weakState.lock()) {
            std::lock_guard guard(alive->lock);
            alive->condition.notify_all();
        }
    });
    state->clock->observeTimeChanges(queue->wake_);
    // The thread holds its own reference to State, so the state outlives a queue destroyed from
    // one of its tasks.
    queue->thread_ = std::thread([state] { run(state); });
    queue->threadId_ = queue->thread_.get_id();
    return queue;
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(state_->lock);
        // Set under the lock, so the worker cannot check it and then sleep through the
        // notification.
        state_->stopping = true;
        state_->condition.notify_all();
    }
    // The last owner may let go from a work item on the queue itself; that thread cannot join itself.
    if (std::this_thread::get_id() == threadId_) {
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == threadId_; }

void SerialQueue::async(std::function<void()> work) {
    std::lock_guard guard(state_->lock);
    state_->schedule.push(std::move(work));
    state_->condition.notify_all();
}

std::shared_ptr<QueueTimer> SerialQueue::after(double delaySeconds, std::function<void()> work) {
    return schedule(delaySeconds, 0, std::move(work));
}

std::shared_ptr<QueueTimer> SerialQueue::repeating(double intervalSeconds, std::function<void()> work) {
    return schedule(intervalSeconds, intervalSeconds, std::move(work));
}

std::shared_ptr<QueueTimer> SerialQueue::schedule(double delaySeconds, double intervalSeconds,
                                                  std::function<void()> work) {
    const double deadline = state_->clock->uptime() + std::max(0.0, delaySeconds);
    std::lock_guard guard(state_->lock);
    auto handle = state_->schedule.schedule(deadline, intervalSeconds, std::move(work));
    // A worker sleeping until a later deadline must recompute its wait: sleeping until uptime 30
    // with a new timer due at 12 would fire it 18 seconds late.
    state_->condition.notify_all();
    return handle;
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    std::unique_lock guard(state->lock);
    while (true) {
        // Once stopping, queued work still runs (callers may wait on it) but timers no longer fire.
        if (auto work = state->schedule.takeNext(state->clock->uptime(), !state->stopping)) {
            // Unlocked while the task runs, so it can submit work to this queue.
            guard.unlock();
            halvexRunTaskLogged(*work, state->label);
            // The task's captures are destroyed before relocking; if one held the last reference
            // to the queue, its destructor would otherwise block on the lock this thread holds.
            work.reset();
            guard.lock();
            continue;
        }
        if (state->stopping) return;
        if (const auto deadline = state->schedule.nextDeadline()) {
            // The wait is measured on the queue's clock and ends early on any submission or clock
            // change.
            state->clock->waitUntil(state->condition, guard, *deadline);
        } else {
            state->condition.wait(guard);
        }
    }
}

}  // namespace halvex
