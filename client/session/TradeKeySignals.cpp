/*
 * Turns SIGUSR1 and SIGUSR2 into bytes on a pipe: the handler writes 'm' or 'e' to the write end,
 * and next reads one byte back from the read end.
 */
#include "client/session/TradeKeySignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace halvex::client::TradeKeySignals {
namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
    const char byte = number == SIGUSR1 ? 'm' : 'e';
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

void install() {
    if (pipeEnds[0] >= 0) return;
    // Non-blocking, so a full pipe drops the signal instead of blocking the handler, and an empty
    // one makes next return nothing.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    ::sigaction(SIGUSR2, &action, nullptr);
}

int descriptor() { return pipeEnds[0]; }

std::optional<Request> next() {
    char byte = 0;
    if (pipeEnds[0] < 0 || ::read(pipeEnds[0], &byte, 1) != 1) return std::nullopt;
    return byte == 'm' ? Request::mark : Request::end;
}

}  // namespace halvex::client::TradeKeySignals
