/*
 * Tests the recognition level's raw-value round trip and the chart-label settings, and checks that
 * the scripted fake recogniser plays its lines, failures and default. It then runs the shared
 * recogniser contract against that fake through a driver. The driver's page is a blank 320 by 180
 * buffer, so the contract's row, height and order checks are met by the geometry of the lines
 * scripted in make(), not by pixels.
 */
#include <gtest/gtest.h>

#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/chart/reading/TextRecognizerContract.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

TEST(TextRecognitionLevel, roundTripsItsRawValues) {
    for (TextRecognitionLevel level : {TextRecognitionLevel::accurate, TextRecognitionLevel::fast}) {
        EXPECT_EQ(parseTextRecognitionLevel(rawValue(level)), level);
    }
    // Parsing is case-sensitive: the capitalised spelling is refused rather than matched to
    // accurate.
    EXPECT_EQ(parseTextRecognitionLevel("Accurate"), std::nullopt);
}

TEST(TextRecognitionSettings, chartLabelRequestUsesTheUnitWordsWithoutCorrection) {
    const TextRecognitionSettings settings = TextRecognitionSettings::chartLabels(0.007f);
    EXPECT_EQ(settings.level, TextRecognitionLevel::accurate);
    EXPECT_EQ(settings.languages, std::vector<std::string>{"en-US"});
    // The expected vector is parenthesised because its braced list has commas that would otherwise
    // split the macro's arguments.
    EXPECT_EQ(settings.customWords, (std::vector<std::string>{"USD", "EUR", "GBP", "ticks", "pips", "points"}));
    EXPECT_FALSE(settings.usesLanguageCorrection);
    EXPECT_FLOAT_EQ(settings.minimumTextHeight, 0.007f);
}

class FakeTextRecognizerTest : public ::testing::Test {
protected:
    // 8 by 4 RGBA pixels at 4 bytes each make 128 bytes, all 255; the view below uses a 32-byte
    // stride, exactly 8 × 4, so rows have no padding.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8 * 4 * 4, 255);
    ImageView image{pixels.data(), 8, 4, 32, PixelFormat::rgba};
    FakeTextRecognizer fake;
};

TEST_F(FakeTextRecognizerTest, playsItsScriptThenTheDefaultAndRecordsEachCall) {
    fake.setDefaultLines({{"default", 0.5, 0, 0, 1, 0.5}});
    fake.scriptLines({{"2 +125.50 USD", 0.9, 0.1, 0.2, 0.3, 0.05}});
    // The script plays in order: the scripted lines, then the failure; once it runs out, every
    // later call returns the default lines.
    fake.scriptFailure("engine gone");
    TextRecognitionSettings settings = TextRecognitionSettings::chartLabels(0.02f);

    const auto first = fake.recognize(image, settings);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "2 +125.50 USD");
    EXPECT_THROW(fake.recognize(image, settings), PlatformError);
    EXPECT_EQ(fake.recognize(image, settings)[0].text, "default");

    // The count includes the call that threw, so three calls are recorded.
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].width, 8);
    EXPECT_EQ(calls[0].height, 4);
    EXPECT_EQ(calls[0].settings, settings);
}

// The lines a recogniser would read off a chart's corners and middle, scripted out of reading
// order, with an empty one and some too short to keep.
class FakeRecognizerDriver {
public:
    std::shared_ptr<TextRecognizer> make() {
        auto fake = std::make_shared<FakeTextRecognizer>();
        // Read as text, confidence, x, y, width, height: "Save" spans y 0.97 to 0.986 and covers
        // row 4 of 180 (1 − 4/180 ≈ 0.978), and "05:00" spans 0.04 to 0.052, covering row 172 (≈
        // 0.044). Only "ETHUSD, 5m" and the empty line reach 0.02, and "·" at 0.004 falls under
        // 0.007.
        fake->setDefaultLines({
            {"05:00", 0.9, 0.08, 0.04, 0.03, 0.012},
            {"", 0.5, 0.2, 0.5, 0.1, 0.03},
            {"ETHUSD, 5m", 0.8, 0.32, 0.5, 0.32, 0.09},
            {"Save", 0.95, 0.85, 0.97, 0.03, 0.016},
            {"ETHUSD", 0.95, 0.04, 0.97, 0.04, 0.016},
            {"\u00B7", 0.3, 0.5, 0.6, 0.01, 0.004},
        });
        return fake;
    }
    // Upper text "Save" at row 4, lower "05:00" at row 172, tall text height 0.02.
    std::optional<TextPage> page() { return TextPage{PixelBuffer::create(320, 180), "Save", 4, "05:00", 172, 0.02f}; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, TextRecognizerContract, ::testing::Types<FakeRecognizerDriver>);

}  // namespace
}  // namespace halvex
