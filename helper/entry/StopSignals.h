#pragma once

#include <optional>
#include <string>

namespace halvex {

// SIGTERM, SIGINT and SIGHUP as something the request loop reads rather than something that kills
// the helper: the three are blocked and arrive on a signalfd, which the line reader watches beside
// its input, so the loop ends as at end of input and the capture is stopped properly. Whichever
// thread the kernel picks, the signal waits on the descriptor. A signal the helper was started
// with ignored (nohup, a background job's SIGINT) stays ignored.
class StopSignals {
public:
    // Blocks the three signals in the calling thread and opens the descriptor. Create it before
    // any thread starts: threads inherit the mask they are started with.
    StopSignals();
    // Closes the descriptor. The signals stay blocked: one that arrives while the helper winds
    // down must not cut the stop short.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable while one of the signals is pending; -1 when it could not be opened (the signals
    // then keep their default action).
    int descriptor() const { return descriptor_; }

    // The pending signal's name ("SIGTERM"), taken off the descriptor, or nothing when none is.
    std::optional<std::string> take();

private:
    int descriptor_ = -1;
};

}  // namespace halvex
