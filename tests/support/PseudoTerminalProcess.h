#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvex::testing {

// A child process whose standard streams are a pseudo-terminal of a given size, as in a terminal
// window: for tests of what a program draws and of the terminal mode it leaves behind. The
// destructor kills the child (by its pid) if it still runs and reaps it.
class PseudoTerminalProcess {
public:
    struct Options {
        std::vector<std::string> arguments;             // arguments[0] is the executable path
        std::map<std::string, std::string> environment;  // added to (or replacing in) the parent's
        std::vector<std::string> unsetEnvironment;
        unsigned short columns = 80;
        unsigned short rows = 24;
    };

    explicit PseudoTerminalProcess(const Options& options);
    ~PseudoTerminalProcess();
    PseudoTerminalProcess(const PseudoTerminalProcess&) = delete;
    PseudoTerminalProcess& operator=(const PseudoTerminalProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Types `keys` as a user would.
    void type(const std::string& keys);
    // Reads what the child wrote until it contains `text` (counting from the start) or `timeout`
    // passes; everything read so far either way.
    const std::string& readUntil(const std::string& text, std::chrono::milliseconds timeout);
    // Reads for `duration`; everything read so far.
    const std::string& readFor(std::chrono::milliseconds duration);
    const std::string& output() const { return output_; }
    // The terminal's current mode, as the child set it.
    termios mode() const;

    // Waits for the exit (reading output meanwhile); the exit status, 128+signal for a signal, or
    // nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill(int signal);

private:
    // Whether anything was read.
    bool readAvailable(int timeoutMilliseconds);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal's mode stays readable after the child is gone
    std::string output_;
    std::optional<int> status_;
};

}  // namespace halvex::testing
