/*
 * Checks the level name round trip, the chart-label settings, and the fake recognizer:
 * script-then-default order, its call log, its line filtering, its refusal of an unusable image
 * and its prewarm count. Each fake test gets a fresh fixture holding an opaque white 8×4 RGBA
 * image with exactly 32 bytes per row.
 */
#include <gtest/gtest.h>

#include "core/chart/tradingview/TextRecognizer.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

TEST(TextRecognitionLevel, roundTripsItsRawValues) {
    for (TextRecognitionLevel level : {TextRecognitionLevel::accurate, TextRecognitionLevel::fast}) {
        EXPECT_EQ(parseTextRecognitionLevel(rawValue(level)), level);
    }
    // Parsing is case-sensitive, so a capitalised name is not a level.
    EXPECT_EQ(parseTextRecognitionLevel("Accurate"), std::nullopt);
}

TEST(TextRecognitionSettings, chartLabelRequestUsesTheUnitWordsWithoutCorrection) {
    const TextRecognitionSettings settings = TextRecognitionSettings::chartLabels(0.007f);
    EXPECT_EQ(settings.level, TextRecognitionLevel::accurate);
    EXPECT_EQ(settings.languages, std::vector<std::string>{"en-US"});
    EXPECT_EQ(settings.customWords, (std::vector<std::string>{"USD", "EUR", "GBP", "ticks", "pips", "points"}));
    EXPECT_FALSE(settings.usesLanguageCorrection);
    EXPECT_FLOAT_EQ(settings.minimumTextHeight, 0.007f);
}

class FakeTextRecognizerTest : public ::testing::Test {
protected:
    // 8 pixels wide, 4 rows and 4 bytes per pixel, every byte 255.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8 * 4 * 4, 255);
    ImageView image{pixels.data(), 8, 4, 32, PixelFormat::rgba};
    FakeTextRecognizer fake;
};

TEST_F(FakeTextRecognizerTest, playsItsScriptThenTheDefaultAndRecordsEachCall) {
    fake.setDefaultLines({{"default", 0.5, 0, 0, 1, 0.5}});
    fake.scriptLines({{"2 +125.50 USD", 0.9, 0.1, 0.2, 0.3, 0.05}});
    fake.scriptFailure("engine gone");
    TextRecognitionSettings settings = TextRecognitionSettings::chartLabels(0.02f);

    const auto first = fake.recognize(image, settings);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "2 +125.50 USD");
    // The failure entry still consumes a call and is logged, which is why three calls are recorded
    // below.
    EXPECT_THROW(fake.recognize(image, settings), PlatformError);
    // Both scripted entries are used up, so the default lines answer.
    EXPECT_EQ(fake.recognize(image, settings)[0].text, "default");

    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].width, 8);
    EXPECT_EQ(calls[0].height, 4);
    EXPECT_EQ(calls[0].settings, settings);
}

TEST_F(FakeTextRecognizerTest, keepsTheContractOnEmptyAndShortLines) {
    // With a 0.02 minimum, the empty text and the 0.01-high line are dropped, leaving only the
    // 0.03-high line.
    fake.scriptLines({{"", 0.9, 0, 0, 0.5, 0.1}, {"tiny", 0.9, 0, 0, 0.5, 0.01}, {"kept", 0.9, 0, 0.5, 0.5, 0.03}});
    const auto lines = fake.recognize(image, TextRecognitionSettings::chartLabels(0.02f));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "kept");
}

TEST_F(FakeTextRecognizerTest, refusesAnUnusableViewAndCountsPrewarms) {
    ImageView shortRows = image;
    shortRows.bytesPerRow = 31;  // less than 8 pixels of 4 bytes
    EXPECT_THROW(fake.recognize(shortRows, {}), HalvexNativeError);
    // The unusable view was refused before the call was logged.
    EXPECT_TRUE(fake.calls().empty());
    fake.prewarm();
    fake.prewarm();
    EXPECT_EQ(fake.prewarmCount(), 2);
}

}  // namespace
}  // namespace halvex
