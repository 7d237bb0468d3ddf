/*
 * Runs one set of typed tests against both task queues, then a few tests specific to each queue
 * type. Driver gives each type a ManualClock, a queue built on it and a drain step.
 * TaskQueueContract::advance moves that clock and then drains, so timers fall due without any real
 * waiting. SerialQueue alone is also tested with a real clock and with being released from its own
 * thread. ManualTaskQueue alone is tested for running only when driven, with runUntilIdle and
 * runUntil.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/support/ManualTaskQueue.h"
#include "core/support/SerialQueue.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What every task queue promises, run against the threaded queue and the hand-driven one. `drain`
// lets everything ready run; `advance` moves the clock and drains.
template <typename Queue>
struct Driver;

template <>
struct Driver<SerialQueue> {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The queue is handed the manual clock, so its timers fall due only when the test advances
    // that clock.
    std::shared_ptr<SerialQueue> queue = SerialQueue::create("test.contract", clock);
    // Twice: work that a task submits lands behind the first marker.
    void drain() {
        queue->sync([] {});
        queue->sync([] {});
    }
};

template <>
struct Driver<ManualTaskQueue> {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(clock);
    // runUntilIdle runs the ready tasks before it returns, and reports how many it ran, as the
    // ManualTaskQueue test checks with 1.
    void drain() { queue->runUntilIdle(); }
};

template <typename Queue>
class TaskQueueContract : public ::testing::Test {
protected:
    Driver<Queue> driver;
    TaskQueue& queue() { return *driver.queue; }
    // The clock moves first and the drain comes second. Draining first would leave the timers that
    // just fell due waiting until some later drain.
    void advance(double seconds) {
        driver.clock->advance(seconds);
        driver.drain();
    }
};

using Queues = ::testing::Types<SerialQueue, ManualTaskQueue>;
TYPED_TEST_SUITE(TaskQueueContract, Queues);

TYPED_TEST(TaskQueueContract, RunsWorkInSubmissionOrderOneAtATime) {
    std::vector<int> seen;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // With 200 tasks, a threaded queue has many chances to reorder or overlap them.
    for (int i = 0; i < 200; ++i) {
        this->queue().async([&, i] {
            // running counts the tasks inside this body. A nonzero value on entry means another
            // task is still running, so the flag records any overlap even across threads.
            if (running.fetch_add(1) != 0) overlapped = true;
            seen.push_back(i);
            running.fetch_sub(1);
        });
    }
    // seen is read only after the drain, which waits until the queued tasks have run. The vector
    // is therefore not read while a queue thread may still write it.
    this->driver.drain();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TYPED_TEST(TaskQueueContract, SyncReturnsResultsRethrowsErrorsAndRunsAtOnceOnTheQueue) {
    auto& queue = this->queue();
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    // The exception from the task reaches the caller of sync, not the queue.
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    std::promise<int> nested;
    queue.async([&] {
        EXPECT_TRUE(queue.isCurrent());
        // A sync from a task already on the queue must run at once. If it waited behind the
        // running task, it could never start. It returns 7, so the promise gets 8.
        nested.set_value(queue.sync([] { return 7; }) + 1);
    });
    this->driver.drain();
    // get blocks until the task has set the value, after the drain above.
    EXPECT_EQ(nested.get_future().get(), 8);
}

TYPED_TEST(TaskQueueContract, SyncRunsAfterTheWorkSubmittedBeforeIt) {
    auto& queue = this->queue();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) queue.async([&seen, i] { seen.push_back(i); });
    // No drain comes first. sync itself must let the three earlier tasks run, so it sees 0, 1 and
    // 2.
    const auto seenBySync = queue.sync([&] { return seen; });
    EXPECT_THAT(seenBySync, ElementsAre(0, 1, 2));
}

TYPED_TEST(TaskQueueContract, TimersFollowTheClockCatchUpAndStopWhenCancelled) {
    auto& queue = this->queue();
    std::vector<std::string> fired;
    queue.after(1.0, [&] { fired.push_back("once"); });
    const auto tick = queue.repeating(2.0, [&] { fired.push_back("tick"); });
    // The timer is cancelled before any time passes, so "never" must not appear.
    queue.after(0.5, [&] { fired.push_back("never"); })->cancel();

    // The clock is at 0.999, just short of the one-shot deadline of 1.0.
    this->advance(0.999);
    EXPECT_THAT(fired, IsEmpty());
    // At exactly 1.0 the one-shot fires, because a deadline equal to now counts as due.
    this->advance(0.001);
    EXPECT_THAT(fired, ElementsAre("once"));
    // At 2.0 the repeating timer fires once, and its next deadline becomes 4.0.
    this->advance(1.0);
    EXPECT_THAT(fired, ElementsAre("once", "tick"));
    this->advance(4.0);  // two more intervals pass at once: the timer fires for each
    // The clock is at 6.0, so deadlines 4.0 and 6.0 are both due. Each firing puts the timer back
    // one interval, ending at 8.0.
    EXPECT_THAT(fired, ElementsAre("once", "tick", "tick", "tick"));
    tick->cancel();
    // Ten seconds would span five more intervals, but none fire after the cancel.
    this->advance(10.0);
    EXPECT_EQ(fired.size(), 4u);
}

TYPED_TEST(TaskQueueContract, DueTimersRunBeforeQueuedWork) {
    auto& queue = this->queue();
    std::vector<std::string> order;
    // While one task runs, a timer falls due and work is queued behind it.
    queue.async([&] {
        order.push_back("first");
        // after(0) is due at once. When the next task is chosen, this timer beats the work queued
        // on the next line.
        queue.after(0, [&] { order.push_back("timer"); });
        queue.async([&] { order.push_back("work"); });
    });
    this->driver.drain();
    EXPECT_THAT(order, ElementsAre("first", "timer", "work"));
}

TYPED_TEST(TaskQueueContract, AFailingTaskIsLoggedAndTheQueueGoesOn) {
    // A task that throws must not stop the queue. The second drain shows that later work still
    // runs.
    this->queue().async([] { throw std::runtime_error("ignored"); });
    this->driver.drain();
    std::promise<int> after;
    this->queue().async([&] { after.set_value(1); });
    this->driver.drain();
    EXPECT_EQ(after.get_future().get(), 1);
}

TEST(SerialQueue, RealTimersFireAndTheQueueMayBeDroppedFromItsOwnThread) {
    auto queue = SerialQueue::create("test.real");
    std::promise<void> fired;
    // This uses real time: 0.01 s until it fires, and the test waits up to 5 s for it.
    queue->after(0.01, [&] { fired.set_value(); });
    EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    std::promise<void> dropped;
    // The shared_ptr is held on the heap so the task itself can release the last reference to its
    // own queue.
    auto* raw = new std::shared_ptr<SerialQueue>(SerialQueue::create("test.self-drop"));
    (*raw)->async([raw, &dropped] {
        delete raw;  // the last reference goes away on the queue's own thread
        dropped.set_value();
    });
    EXPECT_EQ(dropped.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(ManualTaskQueue, RunsNothingUntilDrivenAndWaitsForWorkFromOtherThreads) {
    const auto clock = std::make_shared<ManualClock>();
    const auto queue = ManualTaskQueue::create(clock);
    int ran = 0;
    queue->async([&] { ++ran; });
    // Nothing runs when work is submitted. Only the calls below run it.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue->runUntilIdle(), 1);
    EXPECT_EQ(ran, 1);

    // Another thread's sync waits until the driver runs it.
    auto answer = std::async(std::launch::async, [&] {
        EXPECT_FALSE(queue->isCurrent());
        // This sync blocks until the test thread's runUntil runs the task.
        return queue->sync([] { return 5; });
    });
    // runUntil keeps running work until the future is ready, and it returns true once the
    // predicate holds.
    EXPECT_TRUE(queue->runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 5);
    // A predicate that never holds makes runUntil give up after the 20 ms limit and return false.
    EXPECT_FALSE(queue->runUntil([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace halvex
