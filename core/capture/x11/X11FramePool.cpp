/*
 * Builds a stream's buffer pool. When both the connection and the reader can use MIT-SHM, the
 * pool's allocator draws BGRA buffers from a shared-segment set owned by the returned struct.
 */
#include "core/capture/x11/X11FramePool.h"

namespace halvex::x11 {

X11FramePool X11FramePool::make(X11Connection& connection, X11ImageReader& reader, std::int64_t width,
                                std::int64_t height, std::size_t depth) {
    X11FramePool made;
    PixelBufferPool::Allocator allocator;
    if (connection.hasShm() && reader.sharedMemoryUsable()) {
        made.shared = std::make_shared<X11SharedPixelBuffers>(connection);
        // The allocator holds only a weak reference, so it does not keep the segment set alive.
        // Once `shared` is released, or for any format other than bgra, it returns null.
        allocator = [shared = std::weak_ptr<X11SharedPixelBuffers>(made.shared)](
                        int bufferWidth, int bufferHeight, PixelFormat format) -> std::unique_ptr<PixelBuffer> {
            const auto alive = shared.lock();
            if (!alive || format != PixelFormat::bgra) return nullptr;
            return alive->make(bufferWidth, bufferHeight);
        };
    }
    made.pool = PixelBufferPool::create(static_cast<int>(width), static_cast<int>(height), depth, PixelFormat::bgra,
                                        std::move(allocator));
    return made;
}

}  // namespace halvex::x11
