/*
 * Runs a child on a freshly opened pseudo-terminal and drives it from the master side: type writes
 * keystrokes, and readUntil, readFor and wait all go through readAvailable, which appends whatever
 * the master holds to one accumulated output buffer. The constructor throws if the terminal or
 * fork fails, so a built object always has a child. wait caches the exit status, after which kill
 * and the destructor leave the pid alone. The slave descriptor stays open in the parent so mode
 * can query the terminal's attributes at any time.
 */
#include "tests/support/PseudoTerminalProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "tests/support/ExecCall.h"

namespace halvex::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PseudoTerminalProcess::PseudoTerminalProcess(const Options& options) {
    winsize size{};
    size.ws_col = options.columns;
    size.ws_row = options.rows;
    // The winsize passed here sets the terminal's initial columns and rows, so a child that
    // queries its size sees the requested dimensions.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    // TERM is forced to xterm over anything the caller passed, and the ExecCall is constructed
    // before fork so the child only has to run it.
    auto environment = options.environment;
    environment["TERM"] = "xterm";
    ExecCall call(options.arguments, environment, options.unsetEnvironment);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A session of its own with the terminal as its controlling one, as a shell would start it.
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, STDIN_FILENO);
        ::dup2(slave_, STDOUT_FILENO);
        ::dup2(slave_, STDERR_FILENO);
        // If run returns, the child exits with status 127.
        call.run();
        ::_exit(127);
    }
}

PseudoTerminalProcess::~PseudoTerminalProcess() {
    // Only a child not yet reaped by wait is killed, because once reaped its pid may belong to
    // another process.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminalProcess::type(const std::string& keys) {
    [[maybe_unused]] const auto written = ::write(master_, keys.data(), keys.size());
}

bool PseudoTerminalProcess::readAvailable(int timeoutMilliseconds) {
    pollfd descriptor{master_, POLLIN, 0};
    // A zero timeout makes this a non-blocking check; false also covers poll errors and a failed
    // or empty read.
    if (::poll(&descriptor, 1, timeoutMilliseconds) <= 0) return false;
    char chunk[4096];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

const std::string& PseudoTerminalProcess::readUntil(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Searches the whole accumulated output on each pass, so text read before this call also
    // counts.
    while (output_.find(text) == std::string::npos && Clock::now() < deadline) {
        // Polls in slices of at most 100 ms so the deadline is rechecked regularly.
        readAvailable(std::min(100, millisecondsUntil(deadline)));
    }
    return output_;
}

const std::string& PseudoTerminalProcess::readFor(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) readAvailable(std::min(100, millisecondsUntil(deadline)));
    return output_;
}

termios PseudoTerminalProcess::mode() const {
    termios current{};
    ::tcgetattr(slave_, &current);
    return current;
}

std::optional<int> PseudoTerminalProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // Once the child has exited, drains whatever it left in the terminal buffer before
            // recording the status.
            while (readAvailable(0)) {
            }
            // A child killed by SIGKILL (9) reports 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        // EINTR retries; any other waitpid error returns nullopt without caching a status.
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        readAvailable(std::min(50, millisecondsUntil(deadline)));
    }
}

void PseudoTerminalProcess::kill(int signal) {
    if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

}  // namespace halvex::testing
