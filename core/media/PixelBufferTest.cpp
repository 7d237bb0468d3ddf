#include <gtest/gtest.h>

#include <vector>

#include "core/media/PixelBuffer.h"

namespace halvex {
namespace {

TEST(PixelBuffer, RowsArePaddedAndZeroed) {
    const auto buffer = PixelBuffer::create(3, 2);
    EXPECT_EQ(buffer->bytesPerRow(), 64u);
    EXPECT_EQ(buffer->byteCount(), 128u);
    EXPECT_EQ(buffer->pixelFormat(), PixelFormat::bgra);
    EXPECT_EQ(buffer->row(1) - buffer->row(0), 64);
    EXPECT_THROW(PixelBuffer::create(0, 2), std::invalid_argument);
}

TEST(PixelBufferPool, HandsOutAtMostItsCapacityAndReusesReturnedBuffers) {
    const auto pool = PixelBufferPool::create(8, 8, 2);
    auto first = pool->acquire();
    auto second = pool->acquire();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(pool->acquire(), nullptr);
    EXPECT_EQ(pool->inUse(), 2u);
    first->data()[0] = 42;
    const auto* reusedBytes = first->data();
    first.reset();
    auto third = pool->acquire();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->data(), reusedBytes);
    EXPECT_EQ(third->data()[0], 42);
}

// Releasing the buffer after its pool is gone must not hand it back to a freed pool: the last line
// is for AddressSanitizer builds.
TEST(PixelBufferPool, BuffersOutliveTheirPoolWithoutKeepingItAlive) {
    auto pool = PixelBufferPool::create(4, 4, 1);
    const std::weak_ptr<PixelBufferPool> weakPool = pool;
    auto buffer = pool->acquire();
    buffer->data()[0] = 1;
    pool.reset();
    EXPECT_TRUE(weakPool.expired()) << "a buffer keeps its pool alive";
    EXPECT_EQ(buffer->data()[0], 1);
    EXPECT_EQ(buffer->width(), 4);
    buffer.reset();
}

struct CountedMemory : ExternalPixelMemory {
    explicit CountedMemory(int& alive) : alive_(alive) { ++alive_; }
    ~CountedMemory() override { --alive_; }
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * 4 * 4);
    int& alive_;
};

// A pool may take its buffers from elsewhere (memory shared with the display server); whatever
// that allocator cannot make, or makes wrong, the pool allocates itself.
TEST(PixelBufferPool, TakesBuffersFromItsAllocatorAndFallsBackWhenItCannot) {
    int alive = 0;
    int calls = 0;
    const auto pool = PixelBufferPool::create(4, 4, 3, PixelFormat::bgra, [&](int width, int height, PixelFormat format) {
        ++calls;
        if (calls == 2) return std::unique_ptr<PixelBuffer>();  // refused
        const int madeWidth = calls == 3 ? width + 1 : width;   // the wrong size
        auto memory = std::make_shared<CountedMemory>(alive);
        auto* bytes = memory->bytes.data();
        return PixelBuffer::wrapping(bytes, madeWidth, height, static_cast<std::size_t>(madeWidth) * 4, format, memory);
    });
    auto shared = pool->acquire();
    auto refused = pool->acquire();
    auto wrong = pool->acquire();
    ASSERT_TRUE(shared && refused && wrong);
    EXPECT_NE(dynamic_cast<CountedMemory*>(shared->externalMemory()), nullptr);
    EXPECT_EQ(shared->bytesPerRow(), 16u);
    EXPECT_EQ(shared->byteCount(), 64u);
    EXPECT_EQ(refused->externalMemory(), nullptr);
    EXPECT_EQ(wrong->externalMemory(), nullptr);
    EXPECT_EQ(wrong->width(), 4);
    EXPECT_EQ(alive, 1);  // the wrongly sized one was let go at once
    shared->data()[5] = 9;
    EXPECT_EQ(shared->copy()->data()[5], 9);
    EXPECT_EQ(shared->copy()->externalMemory(), nullptr);
    shared.reset();  // back to the pool, still alive
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(calls, 3);
    EXPECT_THROW(PixelBuffer::wrapping(nullptr, 4, 4, 16, PixelFormat::bgra, nullptr), std::invalid_argument);
    std::uint8_t bytes[64];
    EXPECT_THROW(PixelBuffer::wrapping(bytes, 4, 4, 15, PixelFormat::bgra, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace halvex
