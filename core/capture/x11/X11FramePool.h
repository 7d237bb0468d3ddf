#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/imaging/x11/X11ImageReader.h"
#include "core/imaging/x11/X11SharedPixelBuffers.h"
#include "core/media/PixelBuffer.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// The pool of output buffers a stream fills: MIT-SHM segments the server writes into directly
// when it and the reader can share memory, ordinary buffers (filled by a copy) otherwise.
struct X11FramePool {
    std::shared_ptr<X11SharedPixelBuffers> shared;  // absent when the server shares no memory
    std::shared_ptr<PixelBufferPool> pool;

    static X11FramePool make(X11Connection& connection, X11ImageReader& reader, std::int64_t width,
                             std::int64_t height, std::size_t depth);
};

}  // namespace halvex::x11
