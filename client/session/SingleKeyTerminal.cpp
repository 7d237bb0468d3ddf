#include "client/session/SingleKeyTerminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace halvex::client {
namespace {

termios savedMode{};
termios keysMode{};
std::atomic<bool> modeChanged{false};
struct sigaction previousSuspend{};
struct sigaction previousContinue{};

void restoreSavedMode() {
    if (modeChanged.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

bool inForeground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// Ctrl-Z: the shell gets its terminal back as it was before the process stops (not every shell
// restores it for a stopped job), then the stop happens as it would have.
void suspendWithTheSavedMode(int) {
    const int savedErrno = errno;
    if (modeChanged.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);  // stops here until continued (an orphaned process group is not stopped at all)
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

// Continued: single keys again, once the process owns the terminal (a background process that
// set the mode would be stopped for it).
void resumeWithSingleKeys(int) {
    const int savedErrno = errno;
    if (modeChanged.load() && inForeground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &keysMode);
    errno = savedErrno;
}

void handle(int number, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, previous);
}

void catchSuspension() {
    handle(SIGTSTP, suspendWithTheSavedMode, &previousSuspend);
    handle(SIGCONT, resumeWithSingleKeys, &previousContinue);
}

void releaseSuspension() {
    ::sigaction(SIGTSTP, &previousSuspend, nullptr);
    ::sigaction(SIGCONT, &previousContinue, nullptr);
}

}  // namespace

SingleKeyTerminal::SingleKeyTerminal() {
    if (::isatty(STDIN_FILENO) != 1 || modeChanged.load()) return;
    if (::tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    keysMode = savedMode;
    keysMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keysMode.c_cc[VMIN] = 1;
    keysMode.c_cc[VTIME] = 0;
    // Registered before the change, so a path that calls exit() still leaves the terminal as it was.
    static const bool registered = std::atexit(restoreSavedMode) == 0;
    (void)registered;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keysMode) != 0) return;
    modeChanged = true;
    active_ = true;
    catchSuspension();
}

SingleKeyTerminal::~SingleKeyTerminal() {
    if (!active_) return;
    releaseSuspension();
    restoreSavedMode();
}

std::size_t terminalColumns(int descriptor) {
    if (::isatty(descriptor) != 1) return 0;
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

}  // namespace halvex::client
