/*
 * Runs a per-user control channel over a Unix stream socket, one line each way. listen prepares a
 * private folder, probes the path for a live listener and only then replaces the file with its own
 * non-blocking listener; serveOne answers one client when that listener is readable; send is the
 * client side. Every read waits through poll with a timeout. The object owns the listener, closing
 * it and removing the socket file when destroyed.
 */
#include "client/session/RecorderControlSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace halvex::client {
namespace {

namespace fs = std::filesystem;

// Client side: each wait for the next byte of the recorder's answer lasts at most 10 s.
constexpr int answerTimeoutMilliseconds = 10000;
// Server side: each byte of a command must arrive within 1 s, so a silent client holds serveOne
// for about a second.
constexpr int commandTimeoutMilliseconds = 1000;

std::optional<sockaddr_un> addressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path and its terminating NUL must fit in sun_path; a longer path gives nothing, which
    // the callers treat as failure.
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

int connectTo(const fs::path& path) {
    const auto address = addressOf(path);
    if (!address) return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// One line (without its newline) from `descriptor`, waiting at most `timeout` for each part.
std::optional<std::string> readLine(int descriptor, int timeout) {
    std::string line;
    char byte = 0;
    // Lines are capped at 4096 bytes; a longer one gives nothing.
    while (line.size() < 4096) {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, timeout) <= 0) return std::nullopt;
        const ssize_t got = ::read(descriptor, &byte, 1);
        // End of input or a read error: a partial line is still returned, so "status" sent without
        // a newline before closing reads as "status".
        if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (byte == '\n') return line;
        line += byte;
    }
    return std::nullopt;
}

void writeAll(int descriptor, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a peer that already closed into an error return instead of a SIGPIPE
        // ending the process.
        const ssize_t written = ::send(descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) return;
        sent += static_cast<std::size_t>(written);
    }
}

}  // namespace

fs::path RecorderControlSocket::path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = runtime && *runtime ? fs::path(runtime) / "halvexctl"
                                                : fs::path("/tmp") / ("halvexctl-" + std::to_string(::getuid()));
    // For example, with XDG_RUNTIME_DIR unset or empty and uid 1000 the socket is
    // /tmp/halvexctl-1000/record.sock.
    return folder / "record.sock";
}

std::optional<RecorderControlSocket> RecorderControlSocket::listen(std::string& why) {
    const fs::path socketPath = path();
    const fs::path folder = socketPath.parent_path();
    // An existing folder is accepted here and checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot make " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat facts {};
    // lstat does not follow a symlink, so a link in place of the folder fails S_ISDIR; the folder
    // must also belong to this uid and have no group or other permission bits.
    if (::lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::getuid() ||
        (facts.st_mode & 0077) != 0) {
        why = folder.string() + " is not a folder only this user may enter";
        return std::nullopt;
    }
    // A successful connect means a live recorder; only when it fails is the leftover file unlinked
    // below, so a running recorder's socket is never taken over.
    if (const int other = connectTo(socketPath); other >= 0) {
        ::close(other);
        why = "another halvexctl record is listening at " + socketPath.string();
        return std::nullopt;
    }
    ::unlink(socketPath.c_str());  // left by a recorder that did not end cleanly
    const auto address = addressOf(socketPath);
    // Non-blocking so accept4 in serveOne returns at once when no client is waiting.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (!address || listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(listener, 4) != 0) {
        why = "cannot listen at " + socketPath.string() + ": " + std::strerror(errno);
        if (listener >= 0) ::close(listener);
        return std::nullopt;
    }
    return RecorderControlSocket(listener, socketPath);
}

// The source is left at -1, so its destructor neither closes nor unlinks.
RecorderControlSocket::RecorderControlSocket(RecorderControlSocket&& other) noexcept
    : listener_(std::exchange(other.listener_, -1)), path_(std::move(other.path_)) {}

RecorderControlSocket::~RecorderControlSocket() {
    if (listener_ < 0) return;
    ::close(listener_);
    ::unlink(path_.c_str());
}

void RecorderControlSocket::serveOne(const std::function<std::string(const std::string&)>& answer) const {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (const auto command = readLine(client, commandTimeoutMilliseconds)) writeAll(client, answer(*command) + "\n");
    ::close(client);
}

std::string RecorderControlSocket::send(const std::string& command) {
    const fs::path socketPath = path();
    const int descriptor = connectTo(socketPath);
    if (descriptor < 0) {
        throw std::runtime_error("No halvexctl record is running for this user (nothing answers at " +
                                 socketPath.string() + ").");
    }
    writeAll(descriptor, command + "\n");
    const auto answer = readLine(descriptor, answerTimeoutMilliseconds);
    ::close(descriptor);
    if (!answer) throw std::runtime_error("The running halvexctl record did not answer.");
    return *answer;
}

}  // namespace halvex::client
