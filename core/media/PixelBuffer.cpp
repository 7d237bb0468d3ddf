#include "core/media/PixelBuffer.h"

#include <stdexcept>

namespace halvex {

PixelBuffer::PixelBuffer(int width, int height, PixelFormat pixelFormat)
    : width_(width),
      height_(height),
      bytesPerRow_(paddedRowBytes(width, pixelFormat)),
      pixelFormat_(pixelFormat),
      bytes_(bytesPerRow_ * static_cast<std::size_t>(height)) {}

std::size_t PixelBuffer::paddedRowBytes(int width, PixelFormat pixelFormat) {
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
    duplicate->bytes_ = bytes_;
    return duplicate;
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(int width, int height, std::size_t capacity,
                                                         PixelFormat pixelFormat) {
    if (width <= 0 || height <= 0 || capacity == 0 || bytesPerPixel(pixelFormat) == 0) {
        throw std::invalid_argument("A pixel buffer pool needs a size and a known format.");
    }
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(width, height, capacity, pixelFormat));
}

std::shared_ptr<PixelBuffer> PixelBufferPool::acquire() {
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard guard(lock_);
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        } else if (created_ < capacity_) {
            ++created_;
        } else {
            return nullptr;
        }
        ++outstanding_;
    }
    if (!buffer) buffer.reset(new PixelBuffer(width_, height_, pixelFormat_));
    std::weak_ptr<PixelBufferPool> pool = weak_from_this();
    return std::shared_ptr<PixelBuffer>(buffer.release(), [pool](PixelBuffer* returned) {
        std::unique_ptr<PixelBuffer> owned(returned);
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
