/*
 * Implements owned and wrapped pixel buffers and a bounded, reusable pool of them. Owned buffers
 * keep zeroed bytes in owned_ with rows padded to multiples of 64; wrapped ones point data_ into
 * memory that external_ keeps alive. The pool hands out shared_ptrs whose deleter returns the
 * buffer to the free list through a weak reference, so a buffer released after its pool is gone is
 * simply destroyed.
 */
#include "core/media/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace halvex {

// owned_ is declared before data_, so it is sized first and data_ can then point at its bytes;
// this relies on that field order.
PixelBuffer::PixelBuffer(int width, int height, PixelFormat pixelFormat)
    : width_(width),
      height_(height),
      bytesPerRow_(paddedRowBytes(width, pixelFormat)),
      pixelFormat_(pixelFormat),
      owned_(bytesPerRow_ * static_cast<std::size_t>(height)),
      data_(owned_.data()) {}

std::unique_ptr<PixelBuffer> PixelBuffer::wrapping(std::uint8_t* bytes, int width, int height, std::size_t bytesPerRow,
                                                   PixelFormat pixelFormat, std::shared_ptr<ExternalPixelMemory> memory) {
    if (!bytes || width <= 0 || height <= 0 || bytesPerPixel(pixelFormat) == 0 ||
        bytesPerRow < static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(pixelFormat))) {
        throw std::invalid_argument("A wrapped pixel buffer needs bytes, a positive size, a known format and rows as long as its width.");
    }
    std::unique_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, pixelFormat, bytesPerRow));
    buffer->external_ = std::move(memory);
    buffer->data_ = bytes;
    return buffer;
}

std::size_t PixelBuffer::paddedRowBytes(int width, PixelFormat pixelFormat) {
    // Rounds up to a multiple of 64: width 3 in BGRA is 12 bytes, giving 64; width 17 is 68 bytes,
    // giving 128.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(pixelFormat)) + 63) / 64 * 64;
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, PixelFormat pixelFormat) {
    if (width <= 0 || height <= 0 || bytesPerPixel(pixelFormat) == 0) {
        throw std::invalid_argument("A pixel buffer needs a positive size and a known format.");
    }
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(width, height, pixelFormat));
}

std::shared_ptr<PixelBuffer> PixelBuffer::copy() const {
    std::shared_ptr<PixelBuffer> duplicate(new PixelBuffer(width_, height_, pixelFormat_));
    // The copy is an owned, padded buffer whose row length can differ from a wrapped source's;
    // copying the shorter keeps each memcpy inside both rows, e.g. 16 bytes of a 4-wide wrapped
    // row into a 64-byte row.
    const std::size_t rowBytes = std::min(bytesPerRow_, duplicate->bytesPerRow_);
    for (int y = 0; y < height_; ++y) std::memcpy(duplicate->row(y), row(y), rowBytes);
    return duplicate;
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(int width, int height, std::size_t capacity,
                                                         PixelFormat pixelFormat, Allocator allocator) {
    if (width <= 0 || height <= 0 || capacity == 0 || bytesPerPixel(pixelFormat) == 0) {
        throw std::invalid_argument("A pixel buffer pool needs a size and a known format.");
    }
    return std::shared_ptr<PixelBufferPool>(
        new PixelBufferPool(width, height, capacity, pixelFormat, std::move(allocator)));
}

std::shared_ptr<PixelBuffer> PixelBufferPool::acquire() {
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard guard(lock_);
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        } else if (created_ < capacity_) {
            // The slot is counted under the lock before the allocator runs outside it, so
            // concurrent calls cannot exceed capacity while allocating.
            ++created_;
        } else {
            return nullptr;
        }
        ++outstanding_;
    }
    if (!buffer && allocator_) {
        buffer = allocator_(width_, height_, pixelFormat_);
        // A buffer of the wrong size or format is dropped, releasing its external memory at once,
        // and an ordinary one is made instead.
        if (buffer && (buffer->width() != width_ || buffer->height() != height_ || buffer->pixelFormat() != pixelFormat_)) {
            buffer.reset();  // not what this pool hands out
        }
    }
    if (!buffer) buffer.reset(new PixelBuffer(width_, height_, pixelFormat_));
    std::weak_ptr<PixelBufferPool> pool = weak_from_this();
    return std::shared_ptr<PixelBuffer>(buffer.release(), [pool](PixelBuffer* returned) {
        std::unique_ptr<PixelBuffer> owned(returned);
        // lock() fails once the pool is destroyed; owned then deletes the buffer instead of
        // handing it to a freed pool.
        if (const auto alive = pool.lock()) alive->giveBack(std::move(owned));
    });
}

void PixelBufferPool::giveBack(std::unique_ptr<PixelBuffer> buffer) {
    std::lock_guard guard(lock_);
    --outstanding_;
    free_.push_back(std::move(buffer));
}

std::size_t PixelBufferPool::inUse() const {
    std::lock_guard guard(lock_);
    return outstanding_;
}

}  // namespace halvex
