/*
 * Reads rectangles of X drawables into BGRA pixels over xcb, in three ways: one-off reads into a
 * fresh PixelBuffer with alpha made opaque, retained reads into a shared segment or GetImage reply
 * the reader keeps between calls, and zero-copy reads into a caller's shared target. Reads first
 * pass requireReadable's geometry and depth checks. They try ShmGetImage while the connection has
 * MIT-SHM and sharedMemoryUsable_ is still set, and otherwise use GetImage. Window reads go
 * through readWindowPixels, which prefers the top-level's Composite pixmap and falls back to the
 * screen under the window. Pixels from an MSB-first server are reordered, so callers see B, G, R,
 * X.
 */
#include "core/imaging/x11/X11ImageReader.h"

#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "core/imaging/x11/X11SharedSegment.h"
#include "core/media/SourceFit.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"

namespace halvex::x11 {
namespace {

// Formats an id as X tools print it: 4194305 becomes 0x400001.
std::string hexWindow(std::uint32_t window) {
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

template <typename Reply>
PlatformError serverError(const XcbAnswer<Reply>& answer, const std::string& description) {
    // The X error code of the failed request becomes the error's code.
    return PlatformError(errorDomain, answer.errorCode(), description);
}

// GetImage of a rectangle of `drawable` in Z format.
XcbAnswer<xcb_get_image_reply_t> getImage(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y, int width,
                                          int height) {
    // The plane mask ~0u asks for all planes. The casts fit the protocol's 16-bit fields;
    // requireReadable has already kept the rectangle inside the drawable.
    const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), ~0u);
    return awaitAnswer(c, cookie, xcb_get_image_reply);
}

// ShmGetImage of a rectangle of `drawable` into the attached `segment`; whether the server wrote it.
bool getImageInto(xcb_connection_t* c, xcb_shm_seg_t segment, xcb_drawable_t drawable, int x, int y, int width,
                  int height) {
    // Offset 0 puts the image at the start of the segment, with rows packed at width × 4 bytes,
    // which is how every caller reads it back.
    const auto cookie = xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    // Only whether a reply came back matters; none of the reply's fields are looked at.
    return awaitAnswer(c, cookie, xcb_shm_get_image_reply).reply != nullptr;
}

// The image byte order in the connection setup decides whether the pixels need reordering.
bool serverIsLSBFirst(xcb_connection_t* c) { return xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST; }

// Copies Z-format 32-bit pixels (B, G, R, X in the server's LSB-first order) and makes them opaque.
void copyOpaque(const std::uint8_t* source, std::size_t sourceRowBytes, PixelBuffer& image, bool lsbFirst) {
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * sourceRowBytes;
        std::uint8_t* out = image.row(y);
        // LSB-first pixels already lie as B, G, R, X, so a row is copied whole and only its fourth
        // bytes are overwritten.
        if (lsbFirst) {
            std::memcpy(out, in, static_cast<std::size_t>(image.width()) * 4);
            for (int x = 0; x < image.width(); ++x) out[x * 4 + 3] = 0xFF;
        } else {
            // MSB-first pixels hold X, R, G, B, so each one is reversed: bytes 00 30 20 10 become
            // 10 20 30 FF.
            for (int x = 0; x < image.width(); ++x) {
                out[x * 4 + 0] = in[x * 4 + 3];
                out[x * 4 + 1] = in[x * 4 + 2];
                out[x * 4 + 2] = in[x * 4 + 1];
                out[x * 4 + 3] = 0xFF;
            }
        }
    }
}

// Turns an MSB-first server's X, R, G, B pixels into B, G, R, X where they lie.
void swapToLSBFirst(const MutableImageView& view) {
    for (std::int64_t y = 0; y < view.height; ++y) {
        std::uint8_t* row = view.row(y);
        for (std::int64_t x = 0; x < view.width; ++x) {
            // Reversing each 4-byte pixel in place turns X, R, G, B into B, G, R, X. The fourth
            // byte keeps the server's value and is not made opaque.
            std::swap(row[x * 4 + 0], row[x * 4 + 3]);
            std::swap(row[x * 4 + 1], row[x * 4 + 2]);
        }
    }
}

// A zero-copy read found another size than its target's: not an error, the caller reads the usual way.
struct OtherSizeThanTarget {};

// The window's own pixels, however they are held: `readDrawable(drawable, x, y, width, height)`
// reads a rectangle of a drawable, `readArea(frame)` the screen inside a root rectangle. Both
// return something that tests true when it holds pixels, and throw PlatformError.
template <typename ReadDrawable, typename ReadArea>
auto readWindowPixels(X11Connection& connection, xcb_window_t window, ReadDrawable readDrawable, ReadArea readArea)
    -> decltype(readArea(PixelRect{})) {
    // The connection is checked before any request is sent.
    connection.requireHealthy();
    xcb_connection_t* c = connection.get();
    const auto attributes = awaitAnswer(c, xcb_get_window_attributes(c, window), xcb_get_window_attributes_reply);
    const auto geometry = xcbOwned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!attributes.reply || !geometry) {
        // A missing reply may come from a broken connection rather than a vanished window;
        // checking again lets that report come first.
        connection.requireHealthy();
        throw serverError(attributes, "The window " + hexWindow(window) + " no longer exists.");
    }
    const bool viewable = attributes.reply->map_state == XCB_MAP_STATE_VIEWABLE;
    const int width = geometry->width;
    const int height = geometry->height;
    // map_state is viewable only when the window and all its ancestors are mapped, so a window
    // inside an unmapped frame also ends here.
    if (!viewable) throw PlatformError(errorDomain, 0, "The window " + hexWindow(window) + " is not shown.");

    // Find the root's child holding the window: under a window manager that is its frame.
    xcb_window_t topLevel = window;
    // The walk stops after 16 levels, and a deeper window then keeps its 16th ancestor as
    // top-level. A window whose parent is the root stays as it is, and so does the root itself,
    // whose parent is none.
    for (int depth = 0; depth < 16; ++depth) {
        const auto tree = xcbOwned(xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr));
        if (!tree) throw PlatformError(errorDomain, 3, "The window " + hexWindow(window) + " no longer exists.");
        const xcb_window_t parent = tree->parent;
        if (parent == connection.root() || parent == XCB_WINDOW_NONE) break;
        topLevel = parent;
    }
    if (connection.hasComposite()) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const auto nameError =
            xcbOwned(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap)));
        if (!nameError) {
            // The pixmap includes the top-level's border; the window sits inside it at its offset.
            int offsetX = 0;
            int offsetY = 0;
            if (const auto frame = xcbOwned(xcb_get_geometry_reply(c, xcb_get_geometry(c, topLevel), nullptr))) {
                offsetX = frame->border_width;
                offsetY = frame->border_width;
            }
            if (topLevel != window) {
                if (const auto offset = xcbOwned(xcb_translate_coordinates_reply(
                        c, xcb_translate_coordinates(c, window, topLevel, 0, 0), nullptr))) {
                    // For example, a frame with border 0 and the window at (4, 22) inside it reads
                    // the pixmap from (4, 22); with border 2 it reads from (6, 24).
                    offsetX += offset->dst_x;
                    offsetY += offset->dst_y;
                }
            }
            // Value-initialised, so a read that throws leaves a false image and control falls
            // through to the screen path.
            decltype(readArea(PixelRect{})) image{};
            try {
                image = readDrawable(pixmap, offsetX, offsetY, width, height);
            } catch (const OtherSizeThanTarget&) {
                // The pixmap is freed before rethrowing, so the size mismatch holds no server
                // resource, and the Into caller returns an empty view instead of reading the
                // screen.
                xcb_free_pixmap(c, pixmap);
                xcb_flush(c);
                throw;
            } catch (const std::exception&) {
                // Read from the screen below instead.
            }
            xcb_free_pixmap(c, pixmap);
            // The flush sends the free even when no later request would push it out.
            xcb_flush(c);
            // An empty result, such as a failed zero-copy read, also falls through to the screen
            // read.
            if (image) return image;
            halvexNativeLog("X11: reading the Composite pixmap of " + hexWindow(window) +
                            " failed; reading the screen instead.");
        }
    }
    // Screen path: the window's own origin in root coordinates, not its frame's, with the window's
    // width and height. Covering windows show in this read.
    const auto position = xcbOwned(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr));
    if (!position) throw PlatformError(errorDomain, 3, "The window " + hexWindow(window) + " no longer exists.");
    return readArea(PixelRect::fromOrigin(position->dst_x, position->dst_y, width, height));
}

// The part of `frame` on the screen, as (left, top, width, height); throws when nothing is left.
std::array<int, 4> clippedToScreen(X11Connection& connection, const PixelRect& frame) {
    const auto& screen = connection.screen();
    // For example, a frame at (-10, -10) of 690 × 490 on a 640 × 480 screen leaves (0, 0, 640,
    // 480).
    const PixelRect visible = frame.intersection({0, 0, screen.width_in_pixels, screen.height_in_pixels});
    if (!visible.hasArea()) throw PlatformError(errorDomain, 0, "The source lies outside the screen.");
    return {static_cast<int>(visible.minX), static_cast<int>(visible.minY), static_cast<int>(visible.width()),
            static_cast<int>(visible.height())};
}

}  // namespace

X11ImageReader::~X11ImageReader() {
    if (retainedSegment_) ::shmdt(retainedSegment_->address);
}

void X11ImageReader::requireReadable(X11Connection& connection, xcb_drawable_t drawable, int x, int y, int width,
                                     int height) {
    connection.requireHealthy();
    xcb_connection_t* c = connection.get();
    const auto geometry = awaitAnswer(c, xcb_get_geometry(c, drawable), xcb_get_geometry_reply);
    if (!geometry.reply) {
        connection.requireHealthy();
        throw serverError(geometry, "The window " + hexWindow(drawable) + " no longer exists.");
    }
    const int depth = geometry.reply->depth;
    const int drawableWidth = geometry.reply->width;
    const int drawableHeight = geometry.reply->height;
    // A rectangle with no area, or with any part past the drawable's edges, is refused before
    // pixels are requested. For example, width 100 at x 600 on a 640-wide root ends at 700, past
    // 640.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > drawableWidth || y + height > drawableHeight) {
        throw PlatformError(errorDomain, 0, "The area to read lies outside the window " + hexWindow(drawable) + ".")
            .withField("area", std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                                   std::to_string(y));
    }
    // Only depth 24 or 32 stored at 32 bits per pixel fits the 4-byte B, G, R, X layout that every
    // copy and swap here relies on.
    if ((depth != 24 && depth != 32) || connection.bitsPerPixel(static_cast<std::uint8_t>(depth)) != 32) {
        throw PlatformError(errorDomain, 0, "The X server's pixel format is not supported.")
            .withField("depth", std::to_string(depth))
            .withRecovery("Run the X server at depth 24 or 32.");
    }
}

std::shared_ptr<PixelBuffer> X11ImageReader::read(X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                                                  int width, int height) {
    requireReadable(connection, drawable, x, y, width, height);
    xcb_connection_t* c = connection.get();
    // A null from readShared goes on to GetImage. Unlike readRetained, this fallback leaves shared
    // memory on.
    if (connection.hasShm() && sharedMemoryUsable_) {
        if (auto image = readShared(connection, drawable, x, y, width, height)) return image;
    }
    const auto answer = getImage(c, drawable, x, y, width, height);
    if (!answer.reply) {
        connection.requireHealthy();
        throw serverError(answer, "The X server refused to read the pixels of " + hexWindow(drawable) + ".");
    }
    xcb_get_image_reply_t* reply = answer.reply.get();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The check keeps copyOpaque inside the reply's data, which it reads as height packed rows of
    // width × 4 bytes.
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) < rowBytes * static_cast<std::size_t>(height)) {
        throw PlatformError(errorDomain, 0, "The X server returned a short image.");
    }
    auto image = PixelBuffer::create(width, height);
    copyOpaque(xcb_get_image_data(reply), rowBytes, *image, serverIsLSBFirst(c));
    return image;
}

std::unique_ptr<X11ImageReader::SharedSegment> X11ImageReader::attachSegment(X11Connection& connection,
                                                                             std::size_t size) {
    xcb_connection_t* c = connection.get();
    const X11SharedSegment attached = attachSharedSegment(c, size);
    // The segment remembers its connection, so releasing can tell whether it still belongs to the
    // connection in use.
    if (attached) return std::make_unique<SharedSegment>(SharedSegment{attached, c});
    // A local failure may pass; a refusal by the server will not.
    if (attached.serverErrorCode != 0) {
        halvexNativeLog(attached.serverErrorCode == x11BadAccess
                            ? std::string("X11: the X server cannot attach this process's shared memory (BadAccess, "
                                          "another IPC namespace?); reading pixels with GetImage from now on.")
                            : "X11: MIT-SHM attachment failed (error " + std::to_string(attached.serverErrorCode) +
                                  "); reading pixels with GetImage from now on.");
        // With the flag off, every later read, one-off or retained, goes straight to GetImage.
        sharedMemoryUsable_ = false;
    }
    return nullptr;
}

void X11ImageReader::detachSegment(SharedSegment& segment) {
    xcb_connection_t* c = segment.connection;
    xcb_shm_detach(c, segment.segment);
    // The detach must reach the server before the memory goes.
    waitForServer(c);
    ::shmdt(segment.address);
}

std::shared_ptr<PixelBuffer> X11ImageReader::readShared(X11Connection& connection, xcb_drawable_t drawable, int x,
                                                        int y, int width, int height) {
    xcb_connection_t* c = connection.get();
    // A one-off read attaches and detaches its own segment on every call, sized for the packed
    // rectangle: 120 × 40 needs 19200 bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const auto segment = attachSegment(connection, size);
    if (!segment) return nullptr;
    std::shared_ptr<PixelBuffer> image;
    // When ShmGetImage fails, the image stays null and read() falls back to GetImage. The segment
    // is detached either way.
    if (getImageInto(c, segment->segment, drawable, x, y, width, height)) {
        image = PixelBuffer::create(width, height);
        copyOpaque(static_cast<const std::uint8_t*>(segment->address), static_cast<std::size_t>(width) * 4, *image,
                   serverIsLSBFirst(c));
    }
    detachSegment(*segment);
    return image;
}

std::shared_ptr<PixelBuffer> X11ImageReader::readScreenArea(X11Connection& connection, const PixelRect& frame) {
    const auto [left, top, width, height] = clippedToScreen(connection, frame);
    return read(connection, connection.root(), left, top, width, height);
}

std::shared_ptr<PixelBuffer> X11ImageReader::readWindow(X11Connection& connection, xcb_window_t window) {
    // Both the pixmap read and the screen read return owned buffers, so nothing ties the result to
    // the reader.
    return readWindowPixels(
        connection, window,
        [&](xcb_drawable_t drawable, int x, int y, int width, int height) {
            return read(connection, drawable, x, y, width, height);
        },
        [&](const PixelRect& frame) { return readScreenArea(connection, frame); });
}

MutableImageView X11ImageReader::readSharedRetained(X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                                                int width, int height) {
    xcb_connection_t* c = connection.get();
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // A segment from another connection, or one smaller than this rectangle, is dropped, and a new
    // one is attached at exactly this size. A larger one is reused: after a 640 × 480 read, a 120
    // × 40 read uses the same 1228800 bytes.
    if (retainedSegment_ && (retainedSegment_->connection != c || retainedSegment_->size < size)) {
        releaseRetainedSegment(connection);
    }
    if (!retainedSegment_) {
        retainedSegment_ = attachSegment(connection, size);
        // An empty view tells readRetained to fall back to GetImage.
        if (!retainedSegment_) return {};
    }
    if (!getImageInto(c, retainedSegment_->segment, drawable, x, y, width, height)) return {};
    // Rows are packed at width × 4 bytes even in a larger segment, because ShmGetImage wrote at
    // offset 0 with that pitch.
    return {static_cast<std::uint8_t*>(retainedSegment_->address), width, height, std::int64_t{width} * 4,
            PixelFormat::bgra};
}

MutableImageView X11ImageReader::readRetained(X11Connection& connection, xcb_drawable_t drawable, int x, int y, int width,
                                          int height) {
    requireReadable(connection, drawable, x, y, width, height);
    xcb_connection_t* c = connection.get();
    MutableImageView view;
    // Recorded so the fallback below can tell a shared read that failed from one that was never
    // tried.
    const bool triedShared = connection.hasShm() && sharedMemoryUsable_;
    if (triedShared) view = readSharedRetained(connection, drawable, x, y, width, height);
    if (!view) {
        auto answer = getImage(c, drawable, x, y, width, height);
        // The reply is kept because the view points into its data; it replaces the previous
        // frame's reply.
        retainedReply_ = std::move(answer.reply);
        if (!retainedReply_) {
            connection.requireHealthy();
            throw serverError(answer, "The X server refused to read the pixels of " + hexWindow(drawable) + ".");
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        if (static_cast<std::size_t>(xcb_get_image_data_length(retainedReply_.get())) <
            rowBytes * static_cast<std::size_t>(height)) {
            // Dropped so that a short reply is not kept as retained memory.
            retainedReply_.reset();
            throw PlatformError(errorDomain, 0, "The X server returned a short image.");
        }
        view = {xcb_get_image_data(retainedReply_.get()), width, height, static_cast<std::int64_t>(rowBytes),
                PixelFormat::bgra};
        if (triedShared) {
            // GetImage read what ShmGetImage would not: do not pay for both on every frame.
            halvexNativeLog("X11: MIT-SHM reads fail where GetImage works; reading pixels with GetImage from now on.");
            sharedMemoryUsable_ = false;
            // The segment is released too, since no later read will use it.
            releaseRetainedSegment(connection);
        }
    }
    // Both the shared path and the GetImage path hold the server's byte order, so the swap is done
    // once, here, in the retained memory itself.
    if (!serverIsLSBFirst(c)) swapToLSBFirst(view);
    return view;
}

MutableImageView X11ImageReader::readScreenAreaRetained(X11Connection& connection, const PixelRect& frame) {
    const auto [left, top, width, height] = clippedToScreen(connection, frame);
    return readRetained(connection, connection.root(), left, top, width, height);
}

MutableImageView X11ImageReader::readWindowRetained(X11Connection& connection, xcb_window_t window) {
    return readWindowPixels(
        connection, window,
        [&](xcb_drawable_t drawable, int x, int y, int width, int height) {
            return readRetained(connection, drawable, x, y, width, height);
        },
        [&](const PixelRect& frame) { return readScreenAreaRetained(connection, frame); });
}

MutableImageView X11ImageReader::readInto(X11Connection& connection, xcb_drawable_t drawable, int x, int y, int width,
                                          int height, const SharedReadTarget& target) {
    // A size mismatch throws rather than returning empty, so that readWindowPixels passes it out
    // instead of trying the screen.
    if (!fitsWithoutScaling(width, height, target.width, target.height)) throw OtherSizeThanTarget{};
    // The target's size, not the source's, is checked and read, so a source one pixel wider leaves
    // out its last column.
    requireReadable(connection, drawable, x, y, target.width, target.height);
    xcb_connection_t* c = connection.get();
    // A failed ShmGetImage gives an empty view; unlike readRetained, this leaves shared memory on.
    if (!getImageInto(c, target.segment, drawable, x, y, target.width, target.height)) return {};
    MutableImageView view{target.address, target.width, target.height, std::int64_t{target.width} * 4, PixelFormat::bgra};
    if (!serverIsLSBFirst(c)) swapToLSBFirst(view);
    return view;
}

MutableImageView X11ImageReader::readWindowInto(X11Connection& connection, xcb_window_t window,
                                                const SharedReadTarget& target) {
    // A size mismatch from the pixmap read reaches this catch only after readWindowPixels has
    // freed the pixmap.
    try {
        return readWindowPixels(
            connection, window,
            [&](xcb_drawable_t drawable, int x, int y, int width, int height) {
                return readInto(connection, drawable, x, y, width, height, target);
            },
            [&](const PixelRect& frame) { return readScreenAreaInto(connection, frame, target); });
    } catch (const OtherSizeThanTarget&) {
        return {};
    }
}

MutableImageView X11ImageReader::readScreenAreaInto(X11Connection& connection, const PixelRect& frame,
                                                    const SharedReadTarget& target) {
    const auto [left, top, width, height] = clippedToScreen(connection, frame);
    try {
        return readInto(connection, connection.root(), left, top, width, height, target);
    } catch (const OtherSizeThanTarget&) {
        return {};
    }
}

void X11ImageReader::releaseRetained(X11Connection& connection) {
    retainedReply_.reset();
    releaseRetainedSegment(connection);
}

void X11ImageReader::releaseRetainedSegment(X11Connection& connection) {
    if (!retainedSegment_) return;
    // Detaching waits for the server, so it is done only over the same healthy connection the
    // segment was attached on.
    if (retainedSegment_->connection == connection.get() && connection.healthy()) {
        detachSegment(*retainedSegment_);
    } else {
        // Another or a broken connection: its server drops the attachment when it closes.
        ::shmdt(retainedSegment_->address);
    }
    // With the segment reset, the next retained read attaches a new one.
    retainedSegment_.reset();
}

}  // namespace halvex::x11
