/*
 * Each call classifies the descriptor with fstat, then loops over attempt(), which makes one
 * non-blocking send, one poll-gated write of at most PIPE_BUF bytes, or one plain file write.
 * writeAll waits in waitForRoom after an attempt that found no room; writeSome stops there
 * instead. The wait watches the descriptor together with an eventfd that abandon() makes readable,
 * and re-checks the shared atomic flag on every wake-up.
 */
#include "core/support/DescriptorWriter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace halvex {

// When eventfd fails, wake_ stays -1 and waitForRoom polls only the descriptor.
DescriptorWriter::DescriptorWriter(int descriptor)
    : descriptor_(descriptor), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DescriptorWriter::Kind DescriptorWriter::currentKind() const {
    struct stat status {};
    // An fstat failure counts as pipe-like: the write that follows poll then reports the error.
    if (::fstat(descriptor_, &status) != 0) return Kind::pipeLike;
    if (S_ISSOCK(status.st_mode)) return Kind::socket;
    if (S_ISREG(status.st_mode)) return Kind::file;
    return Kind::pipeLike;
}

DescriptorWriter::~DescriptorWriter() {
    if (wake_ >= 0) ::close(wake_);
}

void DescriptorWriter::abandon() {
    // The flag is set before the counter is raised, so a waiter woken by the eventfd already sees
    // it when its loop re-checks.
    abandoned_.store(true);
    if (wake_ < 0) return;
    // A counter that stays non-zero keeps the descriptor readable, so every later poll wakes too.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
}

bool DescriptorWriter::waitForRoom(int timeoutMilliseconds) {
    pollfd watched[2] = {{descriptor_, POLLOUT, 0}, {wake_, POLLIN, 0}};
    while (!abandoned_.load()) {
        // Without a wake-up descriptor the flag is looked at ten times a second instead.
        const int ready = wake_ >= 0 ? ::poll(watched, 2, timeoutMilliseconds)
                                     : ::poll(watched, 1, timeoutMilliseconds < 0 ? 100 : timeoutMilliseconds);
        // An interrupted poll restarts with the full timeout.
        if (ready < 0 && errno == EINTR) continue;
        // An error or hang-up is reported by the write that follows.
        if (ready < 0 || watched[0].revents != 0) return true;
        // Only a timeout of 0 gives up on a quiet descriptor; otherwise the loop returns to the
        // flag, reached through a wake-up or the 100 ms fallback timeout.
        if (timeoutMilliseconds == 0) return false;
    }
    return false;
}

ssize_t DescriptorWriter::attempt(Kind kind, std::string_view bytes, bool mayWaitForRoom) {
    while (true) {
        ssize_t written = -1;
        if (kind == Kind::socket) {
            written = ::send(descriptor_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (kind == Kind::pipeLike) {
            // A false wait means no room now or abandoned; either way 0 is returned, and
            // writeAll's own checks tell the two apart.
            if (!waitForRoom(mayWaitForRoom ? -1 : 0)) return 0;
            written = ::write(descriptor_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        } else {
            written = ::write(descriptor_, bytes.data(), bytes.size());
        }
        if (written < 0 && errno == EINTR) continue;
        // A socket without room, or a pipe someone else set non-blocking, answers EAGAIN; this is
        // reported as 0, the same as an empty wait.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // A write of zero bytes is treated as failure, so neither caller can spin on it.
        if (written <= 0) return -1;
        return written;
    }
}

DescriptorWriter::Outcome DescriptorWriter::writeAll(std::string_view bytes) {
    const Kind kind = currentKind();
    while (!bytes.empty()) {
        // Checked before each attempt, so sockets and files also stop between pieces once
        // abandoned.
        if (abandoned_.load()) return Outcome::abandoned;
        const ssize_t written = attempt(kind, bytes, true);
        if (written < 0) return Outcome::failed;
        if (written == 0) {
            // A socket (or a non-blocking pipe) without room: wait for it here.
            if (!waitForRoom(-1)) return Outcome::abandoned;
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Outcome::written;
}

DescriptorWriter::Progress DescriptorWriter::writeSome(std::string_view bytes) {
    const Kind kind = currentKind();
    Progress progress;
    while (progress.written < bytes.size()) {
        const ssize_t written = attempt(kind, bytes.substr(progress.written), false);
        // A failure ends the run, but the bytes already written stay counted in progress.written.
        if (written < 0) progress.failed = true;
        if (written <= 0) break;
        progress.written += static_cast<std::size_t>(written);
    }
    return progress;
}

}  // namespace halvex
