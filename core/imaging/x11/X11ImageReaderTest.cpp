/*
 * Checks on an Xvfb server that retained reads, once through MIT-SHM and once with shared memory
 * turned off, see the same B, G, R bytes as one-off reads of the same root area, screen area and
 * painted window, and throw the same errors. A reference reader makes the one-off reads first.
 * Each retained reader reads small areas before large ones so that its segment has to grow, then
 * reads again after releaseRetained so the memory is set up afresh.
 */
#include <gtest/gtest.h>

#include "core/support/x11/X11Connection.h"
#include "core/imaging/x11/X11ImageReader.h"
#include "core/support/x11/X11PaintedWindow.h"
#include "core/support/PlatformError.h"
#include "tests/support/XvfbServer.h"

namespace halvex::x11 {
namespace {

// The B, G, R bytes of a view and of an image agree everywhere.
::testing::AssertionResult samePixels(const ImageView& view, const PixelBuffer& image) {
    // Only the first three bytes are compared, because retained views leave the fourth undefined
    // while one-off reads make it opaque.
    if (view.width != image.width() || view.height != image.height()) {
        return ::testing::AssertionFailure() << "view " << view.width << "x" << view.height << ", image "
                                             << image.width() << "x" << image.height();
    }
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (view.pixel(x, y)[c] != image.row(y)[x * 4 + c]) {
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(X11ImageReaderRetained, ReadsWhatOneOffReadsSeeThroughSharedMemoryAndGetImage) {
    testing::XvfbServer xvfb{640, 480, 24};
    ASSERT_TRUE(xvfb.running());
    auto connection = X11Connection::open(xvfb.display());
    auto painted = X11PaintedWindow::create(
        xvfb.display(), {.x = 20, .y = 30, .width = 300, .height = 200, .colours = {0xFF0000, 0x00FF00, 0x0000FF}});
    ASSERT_TRUE(painted);
    X11ImageReader reference;
    const auto small = reference.read(*connection, connection->root(), 100, 100, 120, 40);
    const auto screen = reference.readScreenArea(*connection, {0, 0, 640, 480});
    const auto window = reference.readWindow(*connection, painted->id());
    for (const bool shared : {true, false}) {
        X11ImageReader reader;
        if (!shared) reader.disableSharedMemory();
        const char* mode = shared ? "MIT-SHM" : "GetImage";
        // Small first, then larger areas, so a retained segment has to grow.
        EXPECT_TRUE(samePixels(reader.readRetained(*connection, connection->root(), 100, 100, 120, 40), *small)) << mode;
        // The frame sticks out of the 640 × 480 screen by 10 pixels on the top and left and 40 on
        // the right; clipping must leave the area of the reference read.
        EXPECT_TRUE(samePixels(reader.readScreenAreaRetained(*connection, {-10, -10, 690, 490}), *screen)) << mode;
        EXPECT_TRUE(samePixels(reader.readWindowRetained(*connection, painted->id()), *window)) << mode;
        // 600 + 100 goes past the 640-pixel root width, so requireReadable throws.
        EXPECT_THROW(reader.readRetained(*connection, connection->root(), 600, 0, 100, 10), PlatformError) << mode;
        // An id 99 past the painted window is expected to name no window.
        EXPECT_THROW(reader.readWindowRetained(*connection, painted->id() + 99), PlatformError) << mode;
        // The test's own server shares this process's memory: MIT-SHM must really have been used.
        if (shared && connection->hasShm()) {
            EXPECT_TRUE(reader.sharedMemoryUsable());
        }
        reader.releaseRetained(*connection);
        EXPECT_TRUE(samePixels(reader.readRetained(*connection, connection->root(), 100, 100, 120, 40), *small)) << mode;
        reader.releaseRetained(*connection);
    }
}

}  // namespace
}  // namespace halvex::x11
