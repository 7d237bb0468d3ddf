#include "core/support/TaskQueue.h"

namespace halvex {

void TaskQueue::runAndWait(const std::function<void()>& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> ran;
    auto finished = ran.get_future();
    // The caller waits below, so the task may refer to the caller's stack.
    async([&task, &ran] {
        task();
        ran.set_value();
    });
    finished.wait();
}

}  // namespace halvex
