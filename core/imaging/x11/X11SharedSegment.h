#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace halvex::x11 {

// A private System V segment mapped here and attached, writable, to an X server: ShmGetImage
// writes into it. It is marked for removal as soon as it is attached, so it disappears once both
// sides have let go, even if the process dies.
struct X11SharedSegment {
    std::uint32_t segment = 0;  // the server's name for it
    void* address = nullptr;    // null when the attachment failed
    std::size_t size = 0;
    int serverErrorCode = 0;    // the X error when the server refused it; 0 when a local step failed or it worked

    explicit operator bool() const { return address != nullptr; }
};

// Makes, maps and attaches a segment of `size` bytes. On failure nothing stays mapped or allocated.
X11SharedSegment attachSharedSegment(xcb_connection_t* connection, std::size_t size);

// The X error code of a refusal for want of access (another IPC namespace, say).
inline constexpr int x11BadAccess = 10;

}  // namespace halvex::x11
