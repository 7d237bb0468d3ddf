#include "core/imaging/x11/X11SharedPixelBuffers.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "core/support/NativeLog.h"
#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {
namespace {

// One segment, mapped here for as long as the buffer over it lives.
struct SharedSegmentMemory : ExternalPixelMemory {
    ~SharedSegmentMemory() override {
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
    if (refused_ || !connection_.hasShm() || width <= 0 || height <= 0) return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t size = rowBytes * static_cast<std::size_t>(height);
    auto memory = std::make_shared<SharedSegmentMemory>();
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        refused_ = true;
        return nullptr;
    }
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        refused_ = true;
        return nullptr;
    }
    memory->address = address;
    memory->owner = this;
    xcb_connection_t* c = connection_.get();
    memory->segment = xcb_generate_id(c);
    const auto error =
        xcbOwned(xcb_request_check(c, xcb_shm_attach_checked(c, memory->segment, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now: the memory goes once the server and the last buffer have let go.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        halvexNativeLog("X11: the X server would not attach a capture buffer (error " + std::to_string(error->error_code) +
                        "); frames are copied out of the server's replies instead.");
        refused_ = true;
        return nullptr;
    }
    segments_.push_back(memory->segment);
    return PixelBuffer::wrapping(static_cast<std::uint8_t*>(address), width, height, rowBytes, PixelFormat::bgra,
                                 std::move(memory));
}

std::optional<SharedReadTarget> X11SharedPixelBuffers::targetOf(PixelBuffer& buffer) const {
    const auto* memory = dynamic_cast<const SharedSegmentMemory*>(buffer.externalMemory());
    if (!memory || memory->owner != this) return std::nullopt;
    return SharedReadTarget{memory->segment, buffer.data(), buffer.width(), buffer.height()};
}

}  // namespace halvex::x11
