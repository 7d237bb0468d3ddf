#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/media/PixelBuffer.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// Where a zero-copy read puts a frame: a shared segment attached to the server, `width` x `height`
// BGRA pixels from `address`, rows `width * 4` bytes apart.
struct SharedReadTarget {
    std::uint32_t segment = 0;  // the server's name for the segment
    std::uint8_t* address = nullptr;
    int width = 0;
    int height = 0;
};

// Pixel buffers whose bytes are MIT-SHM segments attached to one connection's server, so that
// ShmGetImage writes a frame straight into the buffer the encoder reads. Made for one capture
// pool, whose allocator asks for them; once the server refuses one (another IPC
// namespace, say) no more are tried and the pool makes ordinary buffers. Destroying this detaches
// every segment from the server (call it while the connection is open); a buffer still held
// elsewhere keeps its bytes mapped until it is released. Used by the capture thread.
class X11SharedPixelBuffers {
public:
    explicit X11SharedPixelBuffers(X11Connection& connection) : connection_(connection) {}
    ~X11SharedPixelBuffers();
    X11SharedPixelBuffers(const X11SharedPixelBuffers&) = delete;
    X11SharedPixelBuffers& operator=(const X11SharedPixelBuffers&) = delete;

    // A BGRA buffer in a new attached segment; null when the server has no MIT-SHM or refuses it.
    std::unique_ptr<PixelBuffer> make(int width, int height);
    // Where a read into `buffer` goes, when it is one of these buffers.
    std::optional<SharedReadTarget> targetOf(PixelBuffer& buffer) const;

    bool refused() const { return refused_; }
    std::size_t attachedCount() const { return segments_.size(); }

private:
    X11Connection& connection_;
    std::vector<std::uint32_t> segments_;  // attached to the server, detached on destruction
    bool refused_ = false;
};

}  // namespace halvex::x11
