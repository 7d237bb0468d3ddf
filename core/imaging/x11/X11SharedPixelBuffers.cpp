/*
 * Hands out BGRA pixel buffers whose bytes live in System V segments attached to the X server, and
 * maps such a buffer back to the segment and address a server read should fill. make() attaches
 * one segment per buffer, records its server id in segments_, and wraps the mapping in a
 * PixelBuffer whose external memory unmaps locally when its last holder lets go. targetOf()
 * accepts only buffers whose memory names this object as owner. The destructor detaches every
 * recorded segment on the server side, so it needs the connection still open.
 */
#include "core/imaging/x11/X11SharedPixelBuffers.h"

#include <sys/shm.h>
#include <xcb/shm.h>

#include "core/imaging/x11/X11SharedSegment.h"
#include "core/support/NativeLog.h"
#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {
namespace {

// One segment, mapped here for as long as the buffer over it lives.
struct SharedSegmentMemory : ExternalPixelMemory {
    ~SharedSegmentMemory() override {
        // Only the local mapping is undone here; the server-side detach belongs to the factory's
        // destructor, so this mapping can outlive the factory.
        if (address) ::shmdt(address);
    }
    void* address = nullptr;
    std::uint32_t segment = 0;
    const X11SharedPixelBuffers* owner = nullptr;
};

}  // namespace

X11SharedPixelBuffers::~X11SharedPixelBuffers() {
    if (segments_.empty() || !connection_.healthy()) return;  // a closed connection detached them all
    xcb_connection_t* c = connection_.get();
    for (const std::uint32_t segment : segments_) xcb_shm_detach(c, segment);
    waitForServer(c);
}

std::unique_ptr<PixelBuffer> X11SharedPixelBuffers::make(int width, int height) {
    // Any failed attachment, local or server-side, sets refused_, so every later call returns null
    // without trying again.
    if (refused_ || !connection_.hasShm() || width <= 0 || height <= 0) return nullptr;
    // Rows are packed at 4 bytes per pixel with no padding: 1920 x 1080 gives 7680-byte rows and
    // an 8,294,400-byte segment.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t size = rowBytes * static_cast<std::size_t>(height);
    const X11SharedSegment attached = attachSharedSegment(connection_.get(), size);
    if (!attached) {
        if (attached.serverErrorCode != 0) {
            halvexNativeLog("X11: the X server would not attach a capture buffer (error " +
                            std::to_string(attached.serverErrorCode) + "); frames are copied out of the server's replies instead.");
        }
        refused_ = true;
        return nullptr;
    }
    auto memory = std::make_shared<SharedSegmentMemory>();
    memory->address = attached.address;
    memory->segment = attached.segment;
    // Lets targetOf() reject buffers made by another instance of this class.
    memory->owner = this;
    segments_.push_back(memory->segment);
    return PixelBuffer::wrapping(static_cast<std::uint8_t*>(attached.address), width, height, rowBytes, PixelFormat::bgra,
                                 std::move(memory));
}

std::optional<SharedReadTarget> X11SharedPixelBuffers::targetOf(PixelBuffer& buffer) const {
    const auto* memory = dynamic_cast<const SharedSegmentMemory*>(buffer.externalMemory());
    if (!memory || memory->owner != this) return std::nullopt;
    return SharedReadTarget{memory->segment, buffer.data(), buffer.width(), buffer.height()};
}

}  // namespace halvex::x11
