/*
 * Tests PreviewThrottle with solid red frames: how previews are spaced and numbered by frame time,
 * how wide frames shrink to 640 with the JPEG kept, and that switching previews off keeps both the
 * stored JPEG and the numbering.
 */
#include <gtest/gtest.h>

#include "core/capture/engine/PreviewThrottle.h"
#include "core/imaging/JPEGCodec.h"
#include "core/support/Base64.h"

namespace halvex {
namespace {

std::shared_ptr<PixelBuffer> frameOf(int width, int height) {
    auto frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        // Byte 2 of each four-byte BGRA pixel is red.
        for (int x = 0; x < width; ++x) frame->row(y)[x * 4 + 2] = 200;  // red
    }
    return frame;
}

TEST(PreviewThrottle, OnePreviewPerIntervalOfFrameTimeNumberedFromOne) {
    PreviewThrottle previews("window:7");
    const auto frame = frameOf(320, 200);
    const double start = 1'700'000'000;
    // Traced: 0.0 gives a preview (it is 1.7e9 past 0); 0.1 and 0.39 are too soon; 0.45 gives one;
    // 0.84 is only 0.39 later; 0.86 gives one, and so does 5.0.
    const double offsets[] = {0.0, 0.1, 0.39, 0.45, 0.84, 0.86, 5.0};
    std::vector<std::int64_t> indexes;
    std::vector<double> at;
    for (const double offset : offsets) {
        if (const auto preview = previews.consider(*frame, start + offset)) {
            indexes.push_back(preview->frameIndex);
            at.push_back(preview->capturedAt - start);
            EXPECT_EQ(preview->sourceId, "window:7");
        }
    }
    EXPECT_EQ(indexes, (std::vector<std::int64_t>{1, 2, 3, 4}));
    ASSERT_EQ(at.size(), 4u);
    EXPECT_DOUBLE_EQ(at[0], 0.0);
    EXPECT_NEAR(at[1], 0.45, 1e-6);
    EXPECT_NEAR(at[2], 0.86, 1e-6);
    EXPECT_NEAR(at[3], 5.0, 1e-6);
}

TEST(PreviewThrottle, ScalesWideFramesToSixHundredFortyAndKeepsTheNewestJPEG) {
    PreviewThrottle previews("screen:1");
    EXPECT_FALSE(previews.lastJPEG());
    const auto preview = previews.consider(*frameOf(1920, 1080), 1.0);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 640);
    // 1080 × 640/1920 = 360.
    EXPECT_EQ(preview->height, 360);
    ASSERT_TRUE(previews.lastJPEG());
    EXPECT_EQ(preview->jpegBase64, halvexBase64Encode(*previews.lastJPEG()));
    const auto decoded = JPEGCodec::decode(*previews.lastJPEG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 640);

    // 2.0 is a full second after the preview at 1.0, so a preview is due.
    const auto small = previews.consider(*frameOf(300, 100), 2.0);  // smaller ones keep their size
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 300);
}

TEST(PreviewThrottle, OffMeansNoPreviewAndTheLastJPEGStays) {
    PreviewThrottle previews("window:7");
    const auto frame = frameOf(64, 64);
    // 0.5 is at least 0.4 after the initial 0, so the first frame gives a preview.
    ASSERT_TRUE(previews.consider(*frame, 0.5));
    const auto kept = previews.lastJPEG();
    previews.setEnabled(false);
    // While off, consider returns before updating the last preview time or the index.
    EXPECT_FALSE(previews.consider(*frame, 10));
    EXPECT_EQ(previews.lastJPEG(), kept);
    previews.setEnabled(true);
    const auto next = previews.consider(*frame, 10.1);
    ASSERT_TRUE(next);
    // 10.1 is 9.6 s after the preview at 0.5, and frames offered while off took no number, so this
    // is preview 2.
    EXPECT_EQ(next->frameIndex, 2);
}

}  // namespace
}  // namespace halvex
