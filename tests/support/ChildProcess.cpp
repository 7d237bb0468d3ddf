/*
 * Starts a program with pipes on chosen standard streams and lets a test talk to it. The
 * constructor forks and the child execs through ExecCall, which is prepared before the fork.
 * Standard output is read line by line through a buffer with poll and a deadline, while standard
 * error is made non-blocking and drained into its own buffer on each read and wait. wait records
 * the exit status once reaped, which stops kill and the destructor from signalling that pid again.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/ExecCall.h"

namespace halvex::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // O_CLOEXEC keeps the parent's pipe ends out of the exec'd program; dup2 gives the child's
    // standard streams copies without that flag, so they survive exec.
    if ((options.pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) || (options.pipeStdout && ::pipe2(out, O_CLOEXEC) != 0) ||
        (options.pipeStderr && ::pipe2(err, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    // Built here so the child after fork only calls dup2, chdir, signal and exec.
    ExecCall call(options.arguments, options.environment, options.unsetEnvironment);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (options.pipeStdin) ::dup2(in[0], STDIN_FILENO);
        if (options.pipeStdout) ::dup2(out[1], STDOUT_FILENO);
        if (options.pipeStderr) ::dup2(err[1], STDERR_FILENO);
        // Exit 126 marks a failed chdir and 127 a failed exec, both without running the program.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
        call.run();
        ::_exit(127);
    }
    // The parent closes the child's ends so that end of output is seen once the child closes its
    // own.
    if (options.pipeStdin) {
        ::close(in[0]);
        stdin_ = in[1];
    }
    if (options.pipeStdout) {
        ::close(out[1]);
        stdout_ = out[0];
    }
    if (options.pipeStderr) {
        ::close(err[1]);
        stderr_ = err[0];
        ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
    }
}

ChildProcess::~ChildProcess() {
    // Closing stdin first lets a child waiting for end of input finish on its own.
    closeStdin();
    // A child already reaped by wait is not signalled or waited for again.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
    if (stderr_ >= 0) ::close(stderr_);
}

void ChildProcess::writeStdin(const std::string& bytes) {
    std::size_t offset = 0;
    // Partial writes continue from the offset; an error other than EINTR, or a zero write, drops
    // the rest without a report.
    while (stdin_ >= 0 && offset < bytes.size()) {
        const ssize_t written = ::write(stdin_, bytes.data() + offset, bytes.size() - offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        offset += static_cast<std::size_t>(written);
    }
}

void ChildProcess::closeStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
}

void ChildProcess::closeStdout() {
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
    stdoutClosed_ = true;
}

std::optional<std::string> ChildProcess::readStdoutLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const auto newline = stdoutBuffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = stdoutBuffer_.substr(0, newline);
            stdoutBuffer_.erase(0, newline + 1);
            return line;
        }
        // Complete lines already buffered are handed out even after end of output; only then does
        // this give nothing.
        if (stdoutClosed_ || stdout_ < 0) return std::nullopt;
        // Draining stderr on each pass keeps a child that writes much to stderr from blocking on a
        // full pipe while the test waits for stdout.
        drainStderr();
        pollfd descriptor{stdout_, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[65536];
        const ssize_t count = ::read(stdout_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        // End of output or a read error marks stdout closed, and the loop goes back to return any
        // buffered complete line.
        if (count <= 0) {
            stdoutClosed_ = true;
            continue;
        }
        stdoutBuffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::string ChildProcess::readAllStdout(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string all;
    while (Clock::now() < deadline) {
        // Each line gets only the time left, so the total stays within `timeout`.
        const auto line = readStdoutLine(std::chrono::milliseconds(millisecondsUntil(deadline)));
        if (!line) break;
        all += *line + "\n";
    }
    // A last line without a line feed stays in the buffer and is appended here as is.
    all += stdoutBuffer_;
    stdoutBuffer_.clear();
    return all;
}

void ChildProcess::drainStderr() {
    if (stderr_ < 0) return;
    char chunk[65536];
    while (true) {
        const ssize_t count = ::read(stderr_, chunk, sizeof chunk);
        // Stops at end of stream, on EAGAIN when nothing is waiting, or on any error.
        if (count <= 0) return;
        stderrBuffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::string ChildProcess::stderrSoFar() {
    drainStderr();
    return stderrBuffer_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    // A recorded status is returned at once, as the pid is already reaped.
    if (status_) return status_;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        drainStderr();
        int status = 0;
        // WNOHANG polls without blocking; the loop sleeps 10 ms between polls until the deadline.
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            // A child ended by signal 9 gives 128 + 9 = 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            drainStderr();
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::kill(int signal) {
    if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

}  // namespace halvex::testing
