#pragma once

#include <functional>
#include <thread>

namespace halvex {

// Starts `body` on a new thread that has every signal blocked from its first instruction, so a
// process-directed signal is never delivered to it. Threads that only move bytes use it: a process
// that blocks its stop signals and reads them through a descriptor must not have them land on a
// thread that still takes the default action.
std::thread startSignalFreeThread(std::function<void()> body);

}  // namespace halvex
