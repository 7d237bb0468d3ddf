/*
 * Checks recognizeCrop against a scripted fake recogniser. Boxes read in the magnified crop's own
 * normalised space are mapped back into the frame, and boxes with zero or negative width are
 * dropped. An empty origin, a frame without size, a failing recogniser or an empty bitmap each
 * give an empty result. Every test cuts the same 800 × 200 crop from a 1000 × 500 frame, so the
 * expected coordinates can be worked by hand.
 */
#include "core/chart/reading/ChartCropRecognizer.h"
#include "core/chart/reading/FakeTextRecognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvex {
namespace {

// Builds a recogniser line in the order text, confidence, x, y, width, height; the helper takes
// the box first and the confidence last so most calls can leave it at 0.9.
RecognizedTextLine line(const std::string& text, double x, double y, double width, double height,
                        double confidence = 0.9) {
    return {text, confidence, x, y, width, height};
}

// A crop of frame pixels {100, 200}…{300, 250} (200 × 50) magnified four times.
PixelFrame::LabelCrop magnifiedCrop() {
    // The pixels are plain white because the fake recogniser answers with scripted lines; only the
    // 800 × 200 size is checked, as the size handed to the recogniser.
    GreyImage image{800, 200, std::vector<std::uint8_t>(800 * 200, 255)};
    // The origin spans 200 × 50 frame pixels and the image is 800 × 200, which is where both
    // factors of 4 come from.
    return {std::move(image), PixelRect{100, 200, 300, 250}, 4.0, 4.0};
}

TEST(RecognizeCrop, MapsBoxesThroughTheCropsPlaceInTheFrame) {
    FakeTextRecognizer recognizer;
    recognizer.scriptLines({line("2 +125.50 USD", 0.25, 0.2, 0.5, 0.4, 0.75)});
    const auto tokens = recognizeCrop(magnifiedCrop(), 1000, 500, 0.02f, recognizer);

    ASSERT_EQ(tokens.size(), 1u);
    const ChartOCRCandidate& token = tokens[0];
    EXPECT_EQ(token.text, "2 +125.50 USD");
    EXPECT_EQ(token.confidence, 0.75);
    // x = (0.25 × 200 + 100) / 1000; bottom row = 250 − 0.2 × 50 = 240, y = 1 − 240 / 500.
    EXPECT_NEAR(token.x, 0.15, 1e-12);
    // Extents scale through the origin's size in frame pixels, not the magnified image: width =
    // 0.5 × 200 / 1000 = 0.1, height = 0.4 × 50 / 500 = 0.04.
    EXPECT_NEAR(token.width, 0.1, 1e-12);
    EXPECT_NEAR(token.y, 0.52, 1e-12);
    EXPECT_NEAR(token.height, 0.04, 1e-12);
    // A recognised crop fills only text, confidence and box; the classification fields stay empty.
    EXPECT_FALSE(token.visualRole || token.quantityHint || token.rejectionReason || token.badgeRect);

    ASSERT_EQ(recognizer.calls().size(), 1u);
    const auto call = recognizer.calls()[0];
    // The minimum text height given to recognizeCrop goes straight into the chart-label settings.
    EXPECT_EQ(call.settings, TextRecognitionSettings::chartLabels(0.02f));
    // The recogniser receives the magnified grey bitmap at its full 800 × 200 size, not the 200 ×
    // 50 origin.
    EXPECT_EQ(call.format, PixelFormat::grey);
    EXPECT_EQ(call.width, 800);
    EXPECT_EQ(call.height, 200);
}

TEST(RecognizeCrop, DropsBoxesWithoutExtent) {
    FakeTextRecognizer recognizer;
    // "flat" has zero width and "backwards" has negative width, so only "kept" has positive
    // extent.
    recognizer.scriptLines({line("flat", 0.1, 0.5, 0.0, 0.2), line("kept", 0.1, 0.2, 0.3, 0.2),
                            line("backwards", 0.6, 0.5, -0.1, 0.2)});
    const auto tokens = recognizeCrop(magnifiedCrop(), 1000, 500, 0.0f, recognizer);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "kept");
}

TEST(RecognizeCrop, ReadsNothingWhenItCannotRun) {
    struct Case {
        const char* name;
        PixelRect origin;
        std::int64_t frameWidth;
        std::int64_t frameHeight;
        bool recognizerFails;
        bool recognizerCalled;
    };
    // The first three cases are refused before the recogniser runs (origin without width or
    // height, frame width 0), so no call is recorded; the failure case does call it and still
    // yields nothing.
    const std::vector<Case> cases{
        {"origin without width", {100, 200, 100, 250}, 1000, 500, false, false},
        {"origin without height", {100, 250, 300, 250}, 1000, 500, false, false},
        {"frame without size", {100, 200, 300, 250}, 0, 500, false, false},
        {"recogniser failure", {100, 200, 300, 250}, 1000, 500, true, true},
    };
    for (const Case& c : cases) {
        FakeTextRecognizer recognizer;
        recognizer.setDefaultLines({line("+1.00 USD", 0.1, 0.1, 0.5, 0.5)});
        if (c.recognizerFails) recognizer.scriptFailure("engine missing");
        PixelFrame::LabelCrop crop = magnifiedCrop();
        crop.origin = c.origin;
        EXPECT_TRUE(recognizeCrop(crop, c.frameWidth, c.frameHeight, 0.02f, recognizer).empty()) << c.name;
        // No calls are recorded exactly when the recogniser was expected not to run.
        EXPECT_EQ(recognizer.calls().empty(), !c.recognizerCalled) << c.name;
    }

    // An unusable bitmap is refused by the recogniser, which reads as nothing too.
    FakeTextRecognizer recognizer;
    recognizer.setDefaultLines({line("+1.00 USD", 0.1, 0.1, 0.5, 0.5)});
    PixelFrame::LabelCrop empty = magnifiedCrop();
    empty.image = GreyImage{};
    // Only the empty result is checked here, not whether a recogniser call was made.
    EXPECT_TRUE(recognizeCrop(empty, 1000, 500, 0.02f, recognizer).empty());
}

}  // namespace
}  // namespace halvex
