/*
 * Thin xcb wrappers that write window-manager properties. The setters send their change request
 * without waiting for the server, but setWindowProcessId first blocks while it interns
 * _NET_WM_PID.
 */
#include "core/support/x11/X11WindowProperties.h"

#include <cstring>

#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 0, so the server creates the atom if it does not exist yet. The name's
    // length must fit the request's 16-bit field.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const auto reply = xcbOwned(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void setTextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     const std::string& text) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

void setWindowClass(xcb_connection_t* connection, xcb_window_t window, const std::string& instanceName,
                    const std::string& className) {
    // For instance "app" and class "App" the value is "app\0App\0", 8 bytes. setTextProperty sends
    // text.size() bytes, so both NULs are written.
    std::string value = instanceName;
    value.push_back('\0');
    value += className;
    value.push_back('\0');
    setTextProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, value);
}

void setWindowProcessId(xcb_connection_t* connection, xcb_window_t window, std::uint32_t processId) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &processId);
}

}  // namespace halvex::x11
