/*
 * Checks how `captureInputs` sizes the analysis frame while leaving the source frame at the
 * picture's own size. Each case paints a blank frame and compares both frames' dimensions. The
 * aspect ratio is kept: 2880x1800 becomes 2560x1600, since 2880/2560 = 1.125 and 1800/1.125 =
 * 1600. An ultra-wide 3440x1440 is left alone, so width by itself does not force reduction.
 */
#include "core/chart/platforms/tradingview/TradingViewImageAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/chart/pixels/PixelPainter.h"

namespace halvex::tradingview {
namespace {

TEST(TradingViewCaptureInputsTest, DensePicturesAreReducedAndWideScreensKeepTheirHeight) {
    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        std::int64_t analysisWidth;
        std::int64_t analysisHeight;
    };
    const Case cases[] = {
        {"2560x1440 as it is", 2560, 1440, 2560, 1440},
        {"a doubled 2560x1440 screen halves", 5120, 2880, 2560, 1440},
        {"16:10 at 1.5 goes to 2560 wide", 2880, 1800, 2560, 1600},
        {"an ultra-wide screen of ordinary density is not shrunk", 3440, 1440, 3440, 1440},
        {"a doubled ultra-wide screen halves", 6880, 2880, 3440, 1440},
        {"a square picture goes to 2560", 3000, 3000, 2560, 2560},
        {"a small picture as it is", 1366, 768, 1366, 768},
    };
    for (const Case& c : cases) {
        // Only the dimensions matter here; every pixel gets the same colour.
        const PixelFrame picture = PixelPainter::blankFrame(c.width, c.height, PixelPainter::Color::hex(0x131722));
        const CaptureInputs inputs = captureInputs(picture.view());
        EXPECT_EQ(inputs.frame.width, c.analysisWidth) << c.name;
        EXPECT_EQ(inputs.frame.height, c.analysisHeight) << c.name;
        EXPECT_EQ(inputs.sourceFrame.width, c.width) << c.name;
        EXPECT_EQ(inputs.sourceFrame.height, c.height) << c.name;
    }
}

}  // namespace
}  // namespace halvex::tradingview
