#include "client/session/SingleKeyTerminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace halvex::client {
namespace {

termios savedMode{};
std::atomic<bool> modeChanged{false};

void restoreSavedMode() {
    if (modeChanged.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

}  // namespace

SingleKeyTerminal::SingleKeyTerminal() {
    if (::isatty(STDIN_FILENO) != 1 || modeChanged.load()) return;
    if (::tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    termios keys = savedMode;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    // Registered before the change, so a path that calls exit() still leaves the terminal as it was.
    static const bool registered = std::atexit(restoreSavedMode) == 0;
    (void)registered;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return;
    modeChanged = true;
    active_ = true;
}

SingleKeyTerminal::~SingleKeyTerminal() {
    if (active_) restoreSavedMode();
}

std::size_t terminalColumns(int descriptor) {
    if (::isatty(descriptor) != 1) return 0;
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

}  // namespace halvex::client
