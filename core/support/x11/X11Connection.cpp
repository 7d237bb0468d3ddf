/*
 * Opens an xcb connection, keeps one screen of it, probes Composite, MIT-SHM and RandR once, and
 * answers atom and property queries. open resolves the display name, connects and steps to the
 * requested screen. Only then does it construct the object and call queryExtensions, which may
 * start automatic Composite redirection of the root's children. Failures to connect become
 * PlatformError in errorDomain, with the text from connectionErrorText. Atom lookups are cached in
 * atoms_, while property and atom-name reads ask the server every time.
 */
#include "core/support/x11/X11Connection.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/support/x11/XcbPointer.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"

namespace halvex::x11 {
namespace {

// Maps xcb's connection error codes to messages, and any unknown code gets the generic one.
std::string connectionErrorText(int code) {
    switch (code) {
    case XCB_CONN_ERROR: return "The X server connection failed or was closed.";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "The X server lacks a required extension.";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "Out of memory talking to the X server.";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "A request exceeded the X server's maximum length.";
    case XCB_CONN_CLOSED_PARSE_ERR: return "The X display name could not be parsed.";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "The X display has no such screen.";
    default: return "The X server connection failed.";
    }
}

}  // namespace

std::vector<std::uint32_t> X11Property::items() const {
    // Only format-32 data is read as 32-bit items, so 8- and 16-bit values give an empty vector.
    if (format != 32) return {};
    // A trailing partial item is dropped: 10 bytes give 2 items.
    std::vector<std::uint32_t> values(bytes.size() / 4);
    // memcpy copies without any alignment assumption about the byte buffer. It is skipped when
    // there is nothing to copy.
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::unique_ptr<X11Connection> X11Connection::open(const std::string& displayName) {
    // An empty name falls back to DISPLAY, and an unset or empty DISPLAY is refused before any
    // connect.
    const char* named = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!named || !*named) {
        throw PlatformError(errorDomain, XCB_CONN_CLOSED_PARSE_ERR, "No X display is set.")
            .withRecovery("Set DISPLAY to the X display to capture.");
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(named, &screenNumber);
    // xcb_connect returns a connection object even on failure. It must be checked and then
    // disconnected to free it.
    if (const int code = xcb_connection_has_error(connection); code != 0) {
        xcb_disconnect(connection);
        throw PlatformError(errorDomain, code, connectionErrorText(code)).withField("display", named);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // screenNumber comes from the display name, so ":0.1" gives 1, and the iterator steps that
    // many roots forward.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) xcb_screen_next(&screens);
    // A screen number beyond the server's roots leaves the iterator exhausted.
    if (screens.rem <= 0) {
        xcb_disconnect(connection);
        throw PlatformError(errorDomain, XCB_CONN_CLOSED_INVALID_SCREEN, connectionErrorText(XCB_CONN_CLOSED_INVALID_SCREEN))
            .withField("display", named);
    }
    // The constructor is private, so the object is made with new here.
    std::unique_ptr<X11Connection> result(new X11Connection(connection, screens.data));
    result->queryExtensions();
    return result;
}

X11Connection::~X11Connection() { xcb_disconnect(connection_); }

void X11Connection::requireHealthy() const {
    if (const int code = xcb_connection_has_error(connection_); code != 0) {
        throw PlatformError(errorDomain, code, connectionErrorText(code));
    }
}

void X11Connection::discardEvents() {
    // Each polled event is handed to xcbOwned and dropped at once. The loop ends at the first
    // null, when nothing is queued.
    while (xcbOwned(xcb_poll_for_event(connection_))) {}
}

void X11Connection::queryExtensions() {
    // A request of an extension the server lacks closes the connection (EXT_NOTSUPPORTED), so each
    // version is asked only of an extension the server says it has.
    xcb_prefetch_extension_data(connection_, &xcb_composite_id);
    xcb_prefetch_extension_data(connection_, &xcb_shm_id);
    xcb_prefetch_extension_data(connection_, &xcb_randr_id);
    // xcb_get_extension_data waits for the prefetched answer, and no answer counts as absent.
    const auto present = [this](xcb_extension_t* extension) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extension);
        return data != nullptr && data->present != 0;
    };
    const bool compositePresent = present(&xcb_composite_id);
    const bool shmPresent = present(&xcb_shm_id);
    const bool randrPresent = present(&xcb_randr_id);
    std::optional<xcb_composite_query_version_cookie_t> composite;
    std::optional<xcb_shm_query_version_cookie_t> shm;
    std::optional<xcb_randr_query_version_cookie_t> randr;
    // All version requests go out before any reply is awaited, so the three take one round trip,
    // not three.
    if (compositePresent) composite = xcb_composite_query_version(connection_, 0, 4);
    if (shmPresent) shm = xcb_shm_query_version(connection_);
    if (randrPresent) randr = xcb_randr_query_version(connection_, 1, 5);
    const auto compositeReply =
        xcbOwned(composite ? xcb_composite_query_version_reply(connection_, *composite, nullptr) : nullptr);
    const auto shmReply = xcbOwned(shm ? xcb_shm_query_version_reply(connection_, *shm, nullptr) : nullptr);
    const auto randrReply = xcbOwned(randr ? xcb_randr_query_version_reply(connection_, *randr, nullptr) : nullptr);
    // NameWindowPixmap needs Composite 0.2.
    hasComposite_ = compositeReply && (compositeReply->major_version > 0 || compositeReply->minor_version >= 2);
    // Any MIT-SHM version reply is enough.
    hasShm_ = static_cast<bool>(shmReply);
    // Version 1.5 or later passes, so 1.4 fails while 1.5 and 2.0 pass.
    hasRandRMonitors_ = randrReply && (randrReply->major_version > 1 ||
                                       (randrReply->major_version == 1 && randrReply->minor_version >= 5));
    if (hasComposite_) {
        // The checked variant lets xcb_request_check wait for an error. On a refusal, Composite is
        // treated as absent from then on.
        const auto cookie = xcb_composite_redirect_subwindows_checked(connection_, root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        if (const auto error = xcbOwned(xcb_request_check(connection_, cookie))) {
            halvexNativeLog("X11: automatic Composite redirection was refused (error " +
                            std::to_string(error->error_code) + "); covered windows are read as shown on screen.");
            hasComposite_ = false;
        }
    }
}

int X11Connection::bitsPerPixel(std::uint8_t depth) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Takes the first listed pixmap format of this depth.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) return formats.data->bits_per_pixel;
    }
    return 0;
}

xcb_atom_t X11Connection::atom(const std::string& name) {
    // Only successes are cached, so an atom the server did not answer is asked for again next
    // time.
    if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    // only_if_exists is 0, so the server creates the atom if it does not exist yet.
    const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    const auto reply = xcbOwned(xcb_intern_atom_reply(connection_, cookie, nullptr));
    if (!reply) return XCB_ATOM_NONE;
    atoms_[name] = reply->atom;
    return reply->atom;
}

std::optional<X11Property> X11Connection::property(xcb_window_t window, xcb_atom_t name, std::uint32_t maxBytes) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    // The length is in 32-bit units, hence maxBytes / 4. The default of 1 << 20 bytes asks for
    // 262144 units, and the server returns no more.
    const auto cookie = xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, maxBytes / 4);
    const auto reply = awaitAnswer(connection_, cookie, xcb_get_property_reply).reply;
    // A reply type of NONE means the window has no such property.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    X11Property value;
    value.type = reply->type;
    value.format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // The value is copied out before the reply is freed.
    if (length > 0 && data) value.bytes.assign(data, data + length);
    return value;
}

std::string X11Connection::atomName(xcb_atom_t value) {
    // NONE has no name, so the server is not asked.
    if (value == XCB_ATOM_NONE) return {};
    const auto reply = xcbOwned(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, value), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

}  // namespace halvex::x11
