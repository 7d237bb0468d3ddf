#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/chart/ocr/tesseract/SingleThreadedOpenMP.h"
#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/ocr/tesseract/TextLineCrop.h"
#include "core/chart/ocr/tesseract/TextLineDetector.h"
#include "core/chart/reading/TextRecognizerContract.h"
#include "core/imaging/GreyImaging.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabTextScoring.h"

namespace halvex::tesseract {
namespace {

namespace chartlab = halvex::testing::chartlab;

std::shared_ptr<PixelBuffer> fixtureImage(const std::string& name) {
    const auto path = chartlab::fixturesDirectory() / (name + ".png");
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return nullptr;
    return ImageFile::read(path.string());
}

// A copy of a rectangle of an image, magnified by an integer factor (nearest neighbour).
std::shared_ptr<PixelBuffer> magnifiedCrop(const PixelBuffer& image, const PixelRect& box, int factor) {
    auto crop = PixelBuffer::create(static_cast<int>(box.width() * factor), static_cast<int>(box.height() * factor),
                                    image.pixelFormat());
    const ImageView source = image.view();
    for (int y = 0; y < crop->height(); ++y) {
        for (int x = 0; x < crop->width(); ++x) {
            std::copy_n(source.pixel(box.minX + x / factor, box.minY + y / factor), 4, crop->row(y) + x * 4);
        }
    }
    return crop;
}

std::string joined(const std::vector<RecognizedTextLine>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.text + "\n";
    return text;
}

TEST(SingleThreadedOpenMP, setsTheLimitOnlyWhenMissingAndRestartsOnlyWhenTheRuntimeIsLoaded) {
    struct Case {
        std::optional<std::string> value;
        bool loaded;
        SingleThreadedOpenMPAction expected;
    };
    const Case cases[] = {
        {std::nullopt, false, SingleThreadedOpenMPAction::setVariable},
        {std::nullopt, true, SingleThreadedOpenMPAction::setVariableAndReexec},
        {"1", true, SingleThreadedOpenMPAction::none},
        {"4", true, SingleThreadedOpenMPAction::none},  // the user's own choice stands
        {"", false, SingleThreadedOpenMPAction::none},
    };
    for (const Case& c : cases) EXPECT_EQ(singleThreadedOpenMPAction(c.value, c.loaded), c.expected);
}

TEST(TextLineCrop, turnsBothPolaritiesIntoDarkInkOnWhite) {
    // Left half: white bars on blue-grey (a badge); right half: dark bars on white (an amount).
    GreyImage grey;
    grey.width = 60;
    grey.height = 20;
    grey.pixels.assign(60 * 20, 255);
    for (std::int64_t y = 0; y < 20; ++y) {
        for (std::int64_t x = 0; x < 30; ++x) grey.row(y)[x] = 99;
    }
    for (std::int64_t y = 5; y < 15; ++y) {
        for (std::int64_t x : {8, 9, 16, 17, 40, 41, 48, 49}) grey.row(y)[x] = x < 30 ? 255 : 107;
    }
    const GreyImage normalized = TextLineCrop::normalizedRegion(grey, {0, 0, 60, 20});
    for (std::int64_t x : {8, 16, 40, 48}) EXPECT_LT(normalized.at(x, 10), 64) << "stroke at " << x;
    for (std::int64_t x : {3, 12, 24, 35, 45, 55}) EXPECT_GT(normalized.at(x, 10), 192) << "background at " << x;
    const auto lines = TextLineCrop::linesOf(grey, {0, 0, 60, 20});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].box.minY, 4);
    EXPECT_EQ(lines[0].box.maxY, 16);
}

TEST(TextLineDetector, keepsTheLabelApartFromThePositionLineAndTheCandles) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const GreyImage grey = GreyImaging::luminance(image->view());
    const std::vector<PixelRect> regions = TextLineDetector::frameRegions(grey);
    // The label sits on the position line at row 699 (1374…1517 wide); no region may follow the
    // line across the chart, and one region must cover the label's amount.
    bool labelFound = false;
    for (const PixelRect& region : regions) {
        EXPECT_LT(region.width(), 800) << region.minX << "," << region.minY;
        if (region.minY <= 699 && region.maxY >= 699 && region.minX <= 1440 && region.maxX >= 1480) labelFound = true;
    }
    EXPECT_TRUE(labelFound);
}

TEST(TextLineDetector, leavesOutTheTimeScaleButKeepsThePriceScaleAndTheTabs) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const std::vector<PixelRect> regions = TextLineDetector::frameRegions(GreyImaging::luminance(image->view()));
    const auto countWhere = [&](auto&& holds) { return std::count_if(regions.begin(), regions.end(), holds); };
    const auto centredOn = [](std::int64_t row) {
        return [row](const PixelRect& r) { return std::abs((r.minY + r.maxY) / 2 - row) <= 3; };
    };
    // Twelve hour labels along row 1011…1024 left of the price scale; the price labels stack in one
    // column at x 1781…1836; five panel tabs share row 1050…1063 with narrow gaps between them.
    EXPECT_EQ(countWhere([&](const PixelRect& r) { return centredOn(1017)(r) && r.maxX < 1700; }), 0);
    EXPECT_GE(countWhere([](const PixelRect& r) { return r.minX <= 1790 && r.maxX >= 1830 && r.maxY < 1000; }), 10);
    EXPECT_EQ(countWhere(centredOn(1057)), 5);
}

// The Tesseract recogniser under the contract every recogniser keeps, reading a whole chart: the
// toolbar's "Save" near the top (row 22 of 1080), the bottom panel's "Pine Editor" tab near the
// bottom (row 1056), and lines of axis and label text below 2 % of the picture's height.
class TesseractRecognizerDriver {
public:
    std::shared_ptr<TextRecognizer> make() { return TesseractTextRecognizer::create(); }
    std::optional<TextPage> page() {
        const auto image = fixtureImage("scene-006");
        if (!image) return std::nullopt;
        return TextPage{image, "Save", 22, "Pine Editor", 1056, 0.02f};
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Tesseract, TextRecognizerContract, ::testing::Types<TesseractRecognizerDriver>);

class TesseractTextRecognizerTest : public ::testing::Test {
protected:
    std::shared_ptr<TesseractTextRecognizer> recognizer = TesseractTextRecognizer::create();
    TextRecognitionSettings settings = TextRecognitionSettings::chartLabels(0.007f);
};

TEST_F(TesseractTextRecognizerTest, readsAMagnifiedLabelCropLineByLine) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    // The position label of scene-006 (badge 0.25, amount +$10.00) magnified three times.
    const auto crop = magnifiedCrop(*image, {1368, 685, 1520, 714}, 3);
    ASSERT_TRUE(TextLineDetector::isSmallImage(crop->width(), crop->height()));
    const auto lines = recognizer->recognize(crop->view(), TextRecognitionSettings::chartLabels(0.02f));
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(chartlab::compactText(joined(lines)), ::testing::HasSubstr("0.25+$10.00")) << joined(lines);
    for (const auto& line : lines) {
        EXPECT_GE(line.confidence, 0.0);
        EXPECT_LE(line.confidence, 1.0);
        EXPECT_GT(line.width, 0.0);
        EXPECT_GE(line.x, 0.0);
        EXPECT_LE(line.x + line.width, 1.0 + 1e-9);
        EXPECT_GE(line.y, 0.0);
        EXPECT_LE(line.y + line.height, 1.0 + 1e-9);
    }
}

TEST_F(TesseractTextRecognizerTest, reportsBoxesWithTheOriginAtTheBottomLeft) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const auto lines = recognizer->recognize(image->view(), settings);
    // The bottom panel's tabs (row ~1056 of 1080) are near the bottom: small y. The toolbar is near the top.
    const auto find = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const auto& line) { return line.text.find(text) != std::string::npos; });
    };
    const auto time = find("Pine Editor");
    ASSERT_NE(time, lines.end()) << joined(lines);
    EXPECT_LT(time->y, 0.1);
    const auto save = find("Save");
    ASSERT_NE(save, lines.end()) << joined(lines);
    EXPECT_GT(save->y, 0.9);
    // Reading order: top to bottom.
    EXPECT_LT(save - lines.begin(), time - lines.begin());
}

TEST_F(TesseractTextRecognizerTest, answersUnchangedRegionsFromTheCacheAndRereadsOnlyChangedOnes) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const auto first = recognizer->recognize(image->view(), settings);
    const std::int64_t missesAfterFirst = recognizer->cache().misses();
    const auto second = recognizer->recognize(image->view(), settings);
    EXPECT_EQ(first, second);
    EXPECT_EQ(recognizer->cache().misses(), missesAfterFirst);

    // Repaint the amount's digits area: only the regions touching it are read again.
    const auto changed = image->copy();
    for (int y = 690; y < 705; ++y) {
        for (int x = 1440; x < 1460; ++x) changed->row(y)[x * 4 + 1] ^= 0x40;
    }
    recognizer->recognize(changed->view(), settings);
    const std::int64_t reread = recognizer->cache().misses() - missesAfterFirst;
    EXPECT_GE(reread, 1);
    EXPECT_LE(reread, 3);
}

TEST_F(TesseractTextRecognizerTest, appliesTheMinimumTextHeightAndAcceptsGreyImages) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const auto all = recognizer->recognize(image->view(), settings);
    TextRecognitionSettings tall = settings;
    tall.minimumTextHeight = 0.02f;  // 21.6 of 1080 rows: only large text survives
    const auto large = recognizer->recognize(image->view(), tall);
    EXPECT_LT(large.size(), all.size());
    for (const auto& line : large) EXPECT_GE(line.height, 0.02);
    for (const auto& line : all) EXPECT_FALSE(line.text.empty());

    const GreyImage grey = GreyImaging::luminance(image->view());
    EXPECT_EQ(TesseractTextRecognizer::create()->recognize(grey.view(), settings), all);
}

TEST_F(TesseractTextRecognizerTest, givesTheSameLinesFromTwoThreadsAtOnce) {
    const auto image = fixtureImage("scene-006");
    if (!image) GTEST_SKIP() << "chartlab fixtures not found";
    const auto crop = magnifiedCrop(*image, {1368, 685, 1520, 714}, 3);
    const auto expected = recognizer->recognize(crop->view(), settings);
    std::vector<RecognizedTextLine> results[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] { results[i] = TesseractTextRecognizer::create()->recognize(crop->view(), settings); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

}  // namespace
}  // namespace halvex::tesseract
