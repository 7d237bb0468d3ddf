#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// A capture stream's own X connection: opened before its thread starts, used by that thread alone,
// and cut from the owner's thread when the server stops answering.
class X11StreamConnection {
public:
    // Throws PlatformError when the display cannot be reached.
    void open(const std::string& displayName);
    X11Connection& operator*() const { return *connection_; }
    X11Connection* operator->() const { return connection_.get(); }
    explicit operator bool() const { return static_cast<bool>(connection_); }
    // Closes the connection (the thread, or the owner before the thread exists).
    void close();
    // Makes every pending and later request on the connection fail at once, so a thread waiting on
    // a server that stopped answering ends. Safe from any thread.
    void cut();

private:
    std::unique_ptr<X11Connection> connection_;
    std::mutex socketLock_;
    int socket_ = -1;
};

}  // namespace halvex::x11
