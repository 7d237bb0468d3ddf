/*
 * Turns stop signals into readable records: the constructor opens a non-blocking signalfd for the
 * set and only then blocks the set in the calling thread, and take() reads one record and maps its
 * number back to a name.
 */
#include "helper/entry/StopSignals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace halvex {
namespace {

struct StopSignal {
    int number;
    const char* name;
};
constexpr StopSignal stopSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

}  // namespace

StopSignals::StopSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    for (const auto& signal : stopSignals) sigaddset(&handled, signal.number);
    const int descriptor = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor the signals are left unblocked, so they keep their default action
    // instead of waiting unread.
    if (descriptor < 0) return;
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    descriptor_ = descriptor;
}

StopSignals::~StopSignals() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::string> StopSignals::take() {
    if (descriptor_ < 0) return std::nullopt;
    signalfd_siginfo info{};
    ssize_t count = 0;
    do {
        count = ::read(descriptor_, &info, sizeof info);
    } while (count < 0 && errno == EINTR);
    // With nothing pending, the non-blocking read fails and lands here, so the caller gets
    // nothing.
    if (count != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    for (const auto& signal : stopSignals) {
        if (static_cast<int>(info.ssi_signo) == signal.number) return signal.name;
    }
    return std::nullopt;
}

}  // namespace halvex
