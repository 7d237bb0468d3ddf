/*
 * Keeps the connection and its socket descriptor under one lock, so cut() from another thread sees
 * either the live descriptor or -1, never one left over from a connection that is gone.
 */
#include "core/capture/x11/X11StreamConnection.h"

#include <sys/socket.h>
#include <xcb/xcb.h>

namespace halvex::x11 {

void X11StreamConnection::open(const std::string& displayName) {
    auto opened = X11Connection::open(displayName);
    std::lock_guard guard(socketLock_);
    connection_ = std::move(opened);
    socket_ = xcb_get_file_descriptor(connection_->get());
}

void X11StreamConnection::close() {
    std::lock_guard guard(socketLock_);
    connection_.reset();
    socket_ = -1;
}

void X11StreamConnection::cut() {
    std::lock_guard guard(socketLock_);
    // shutdown, unlike close, leaves the descriptor owned by the connection while ending all I/O
    // on it.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

}  // namespace halvex::x11
