#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

namespace halvex::x11 {

// Frees a reply, event or error, which xcb allocates with malloc and leaves to the caller.
struct XcbFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

// Owns one reply, event or error from xcb.
template <typename T>
using XcbPointer = std::unique_ptr<T, XcbFree>;

// Takes ownership of what xcb returned (null stays null).
template <typename T>
XcbPointer<T> xcbOwned(T* memory) {
    return XcbPointer<T>(memory);
}

// What the server answered to one request: its reply, or else the error it sent (both null when
// the connection broke).
template <typename Reply>
struct XcbAnswer {
    XcbPointer<Reply> reply;
    XcbPointer<xcb_generic_error_t> error;

    // The X error code; 0 when the server sent none.
    int errorCode() const { return error ? error->error_code : 0; }
};

// Waits for the answer to `cookie` through the request's reply function (xcb_get_geometry_reply
// for xcb_get_geometry, ...) and owns whichever of reply and error came back.
template <typename Cookie, typename ReplyFunction>
auto awaitAnswer(xcb_connection_t* connection, Cookie cookie, ReplyFunction replyFunction) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = replyFunction(connection, cookie, &error);
    return XcbAnswer<std::remove_pointer_t<decltype(reply)>>{xcbOwned(reply), xcbOwned(error)};
}

// Waits until the server has handled every request sent so far on `connection`.
inline void waitForServer(xcb_connection_t* connection) {
    xcbOwned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace halvex::x11
