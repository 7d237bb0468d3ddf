#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace halvex {

// Writes byte runs to a descriptor it does not own without ever sleeping inside write(2): it waits
// for room in poll(2), together with a wake-up descriptor, so the thread that waits on a slow
// reader can be released from another thread by abandon(). Sockets are written with
// send(MSG_DONTWAIT | MSG_NOSIGNAL); pipes, FIFOs and terminals in pieces of at most PIPE_BUF
// bytes once poll reports room, which they accept without blocking; regular files are written
// whole. What the descriptor is, is looked up on every call (a standard stream may be pointed
// elsewhere with dup2), and its flags are never changed (standard streams are shared with the
// parent). One thread writes at a time; abandon() may come from any thread.
class DescriptorWriter {
public:
    enum class Outcome {
        written,    // every byte went out
        failed,     // the descriptor refused (closed peer, bad descriptor, …); the rest is not written
        abandoned,  // abandon() was called before every byte went out
    };
    struct Progress {
        std::size_t written = 0;
        bool failed = false;
    };

    explicit DescriptorWriter(int descriptor);
    ~DescriptorWriter();
    DescriptorWriter(const DescriptorWriter&) = delete;
    DescriptorWriter& operator=(const DescriptorWriter&) = delete;

    // Writes all of `bytes`, waiting for room as long as it takes or until abandoned.
    Outcome writeAll(std::string_view bytes);

    // Writes as much of `bytes` as the descriptor takes right now, never waiting.
    Progress writeSome(std::string_view bytes);

    // The writeAll under way and every later one return `abandoned` as soon as they would wait.
    void abandon();

private:
    enum class Kind { socket, pipeLike, file };
    Kind currentKind() const;
    // One attempt: the bytes written, 0 when the descriptor has no room, -1 on failure.
    ssize_t attempt(Kind kind, std::string_view bytes, bool mayWaitForRoom);
    // Waits until the descriptor can take bytes (or reports an error) or abandon() is called;
    // false when abandoned. A timeout of 0 only looks.
    bool waitForRoom(int timeoutMilliseconds);

    int descriptor_;
    int wake_ = -1;
    std::atomic<bool> abandoned_{false};
};

}  // namespace halvex
