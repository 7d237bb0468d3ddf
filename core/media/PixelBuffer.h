#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/media/ImageView.h"
#include "core/media/PixelFormat.h"

namespace halvex {

// Memory a pixel buffer does not allocate itself (a segment shared with the display server, say):
// it lives as long as the buffer, and whoever made it knows its type.
class ExternalPixelMemory {
public:
    virtual ~ExternalPixelMemory() = default;
};

// One frame's pixels: `height` rows of `bytesPerRow` bytes, shared between the capture path, the
// writer and the chart watcher without copying. The bytes are mutable only for whoever fills the
// buffer before handing it on.
//
// The fourth byte of a BGRA pixel is undefined: a capture may hand the display server's bytes on
// as they came. Everything that reads a buffer (conversion, JPEG, pixel analysis) reads only the
// three colour bytes, and tests compare only those.
class PixelBuffer {
public:
    // A zeroed buffer; rows are padded to 64 bytes. Throws std::invalid_argument for a size <= 0 or
    // a format outside the enumeration.
    static std::shared_ptr<PixelBuffer> create(int width, int height, PixelFormat pixelFormat = PixelFormat::bgra);
    // A buffer over `bytes`, which `memory` keeps alive; rows `bytesPerRow` apart. Throws
    // std::invalid_argument for a size <= 0, an unknown format, rows shorter than the width, or no
    // bytes.
    static std::unique_ptr<PixelBuffer> wrapping(std::uint8_t* bytes, int width, int height, std::size_t bytesPerRow,
                                                 PixelFormat pixelFormat, std::shared_ptr<ExternalPixelMemory> memory);

    // `data_` points into the buffer's own bytes or into memory it shares: a copy would alias them.
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    PixelFormat pixelFormat() const { return pixelFormat_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint8_t* row(int y) { return data_ + static_cast<std::size_t>(y) * bytesPerRow_; }
    const std::uint8_t* row(int y) const { return data_ + static_cast<std::size_t>(y) * bytesPerRow_; }
    std::size_t byteCount() const { return bytesPerRow_ * static_cast<std::size_t>(height_); }
    // The memory the bytes live in when the buffer did not allocate them; null otherwise.
    ExternalPixelMemory* externalMemory() const { return external_.get(); }

    // A new buffer holding the same pixels (not pooled).
    std::shared_ptr<PixelBuffer> copy() const;

    ImageView view() const {
        return {data(), width_, height_, static_cast<std::int64_t>(bytesPerRow_), pixelFormat_};
    }
    MutableImageView mutableView() {
        return {data(), width_, height_, static_cast<std::int64_t>(bytesPerRow_), pixelFormat_};
    }

private:
    friend class PixelBufferPool;
    PixelBuffer(int width, int height, PixelFormat pixelFormat);
    // Without bytes of its own, for wrapping().
    PixelBuffer(int width, int height, PixelFormat pixelFormat, std::size_t bytesPerRow)
        : width_(width), height_(height), bytesPerRow_(bytesPerRow), pixelFormat_(pixelFormat), data_(nullptr) {}
    static std::size_t paddedRowBytes(int width, PixelFormat pixelFormat);

    int width_;
    int height_;
    std::size_t bytesPerRow_;
    PixelFormat pixelFormat_;
    std::vector<std::uint8_t> owned_;  // empty for external memory
    std::shared_ptr<ExternalPixelMemory> external_;
    std::uint8_t* data_;
};

// A fixed number of same-sized buffers, reused: a buffer handed out returns to the pool when its
// last holder lets go. Thread-safe.
class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    // Makes a buffer of the pool's size and format in memory of its own choosing; null when it
    // cannot, and the pool allocates an ordinary buffer instead. Called by acquire(), on its thread.
    using Allocator = std::function<std::unique_ptr<PixelBuffer>(int width, int height, PixelFormat pixelFormat)>;

    static std::shared_ptr<PixelBufferPool> create(int width, int height, std::size_t capacity,
                                                   PixelFormat pixelFormat = PixelFormat::bgra,
                                                   Allocator allocator = nullptr);

    // A free buffer (its previous contents kept), or null when all `capacity` are in use.
    std::shared_ptr<PixelBuffer> acquire();

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t inUse() const;

private:
    PixelBufferPool(int width, int height, std::size_t capacity, PixelFormat pixelFormat, Allocator allocator)
        : width_(width), height_(height), capacity_(capacity), pixelFormat_(pixelFormat), allocator_(std::move(allocator)) {}
    void giveBack(std::unique_ptr<PixelBuffer> buffer);

    int width_;
    int height_;
    std::size_t capacity_;
    PixelFormat pixelFormat_;
    Allocator allocator_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<PixelBuffer>> free_;
    std::size_t created_ = 0;
    std::size_t outstanding_ = 0;
};

}  // namespace halvex
