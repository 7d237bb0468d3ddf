#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chart/tradingview/tesseract/LostDecimalPoints.h"

namespace halvex::tesseract {
namespace {

constexpr std::int64_t kTop = 10;
constexpr std::int64_t kBaseline = 37;  // digits 27 rows tall, as the engine's line images are scaled

// A line image with glyphs as solid strokes of digit height, and the glyphs the engine reports.
struct Line {
    GreyImage image;
    std::vector<ReadGlyph> glyphs;

    Line() {
        image.width = 260;
        image.height = 50;
        image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 255);
    }
    void ink(const PixelRect& box) {
        for (std::int64_t y = box.minY; y < box.maxY; ++y) {
            for (std::int64_t x = box.minX; x < box.maxX; ++x) image.pixels[static_cast<std::size_t>(y * image.width + x)] = 0;
        }
    }
    // A glyph read at x, 16 wide; its ink a stroke in the middle. The engine's box is looser.
    Line& glyph(const std::string& text, std::int64_t x, bool endsWord = false) {
        ink({x + 5, kTop, x + 11, kBaseline});
        glyphs.push_back({text, {x - 2, kTop, x + 18, kBaseline}, endsWord});
        return *this;
    }
    Line& dot(std::int64_t x) {
        ink({x, kBaseline - 3, x + 3, kBaseline});
        return *this;
    }
};

struct Case {
    const char* what;
    Line line;
    std::optional<std::string> expected;
};

TEST(LostDecimalPoints, RestoresOnlyALoneDotOnTheBaselineBetweenDigits) {
    const std::vector<Case> cases{
        {"a dot between two digits the engine read past", Line().glyph("1", 0).dot(17).glyph("3", 21).glyph("5", 40), "1.35"},
        {"the engine split the number at the dot", Line().glyph("9", 0, true).dot(17).glyph("4", 21).glyph("0", 40),
         "9.40"},
        {"a dot the engine read already", Line().glyph("1", 0).glyph(".", 16).dot(17).glyph("3", 21).glyph("5", 40),
         std::nullopt},
        {"the number has its point elsewhere",
         Line().glyph("1", 0).dot(17).glyph("3", 21).glyph(".", 37).glyph("5", 42), std::nullopt},
        {"a dot beside a letter", Line().glyph("1", 0).dot(17).glyph("U", 21).glyph("5", 40), std::nullopt},
        {"no dot at all", Line().glyph("1", 0).glyph("3", 21).glyph("5", 40), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LostDecimalPoints::restored(c.line.image, c.line.glyphs), c.expected) << c.what;
    }
}

TEST(LostDecimalPoints, TheFootOfABrokenGlyphIsNoPoint) {
    // Thin rendering breaks a "0" into a top and a bottom arc: the bottom one sits on the baseline
    // like a dot, but the top one is right above it.
    Line line;
    line.glyph("1", 0).glyph("0", 21).glyph("0", 40);
    line.ink({17, kTop, 20, kTop + 3});
    line.dot(17);
    EXPECT_EQ(LostDecimalPoints::restored(line.image, line.glyphs), std::nullopt);
}

TEST(LostDecimalPoints, KeepsTheEnginesWordBreaksWhenRestoring) {
    Line line;
    line.glyph("2", 0, true).glyph("1", 60).dot(77).glyph("5", 81, true).glyph("U", 120).glyph("S", 140).glyph("D", 160, true);
    EXPECT_EQ(LostDecimalPoints::restored(line.image, line.glyphs), "2 1.5 USD");
}

}  // namespace
}  // namespace halvex::tesseract
