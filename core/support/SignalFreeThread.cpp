#include "core/support/SignalFreeThread.h"

#include <pthread.h>

#include <csignal>

namespace halvex {

std::thread startSignalFreeThread(std::function<void()> body) {
    // A new thread inherits its creator's mask; blocking here and restoring afterwards leaves no
    // moment in which the new thread could take a signal.
    sigset_t everything;
    sigset_t previous;
    sigfillset(&everything);
    pthread_sigmask(SIG_SETMASK, &everything, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace halvex
