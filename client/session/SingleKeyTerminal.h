#pragma once

#include <cstddef>

namespace halvex::client {

// Standard input read one key at a time, without echo, while it is a terminal, so `record` acts on
// a key without Enter and a typed key never lands on the status line. Ctrl-C still interrupts. The
// terminal's mode is put back when this is destroyed (also while an exception unwinds), at exit,
// and while the process is stopped with Ctrl-Z; continuing in the foreground takes single keys again.
class SingleKeyTerminal {
public:
    // Switches standard input to single keys when it is a terminal; otherwise changes nothing and
    // input stays line by line.
    SingleKeyTerminal();
    ~SingleKeyTerminal();
    SingleKeyTerminal(const SingleKeyTerminal&) = delete;
    SingleKeyTerminal& operator=(const SingleKeyTerminal&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

// The width of the terminal on `descriptor`: 0 when it is not a terminal, 80 when the terminal does
// not say.
std::size_t terminalColumns(int descriptor);

}  // namespace halvex::client
