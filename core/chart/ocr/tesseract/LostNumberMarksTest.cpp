/*
 * Tests LostNumberMarks::restored on synthetic lines whose digits are 27 rows tall. At that height
 * a 3-by-3 dot falls between the one-fourteenth and one-quarter size limits for a point. Each case
 * draws strokes, dots and ticks at known columns, gives the glyphs the engine would report, and
 * expects the restored text or nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chart/ocr/tesseract/LostNumberMarks.h"
#include "core/chart/ocr/tesseract/SyntheticTextLine.h"

namespace halvex::tesseract {
namespace {

using Line = testing::SyntheticTextLine;

struct Case {
    const char* what;
    Line line;
    std::optional<std::string> expected;
};

TEST(LostNumberMarks, RestoresOnlyALoneDotOnTheBaselineBetweenDigits) {
    // In the first case the dot's edges sum to 37. The "1" box spans -2 to 18 (sum 16) and the "3"
    // box 19 to 39 (sum 58), so the mark goes after the "1".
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
        EXPECT_EQ(LostNumberMarks::restored(LineInk(c.line.image), c.line.glyphs), c.expected) << c.what;
    }
}

TEST(LostNumberMarks, RestoresAGroupingCommaOnlyBeforeThreeDigits) {
    // The point is drawn and also reported as a "." glyph over a tight box, so it counts as read
    // already and only ends the run of digits.
    auto point = [](Line& line, std::int64_t x) -> Line& {
        return line.dot(x).read(".", {x - 1, testing::kBaseline - 4, x + 4, testing::kBaseline});
    };
    Line grouped;
    // The 3-by-9 tick is too tall for a point, but it reaches 6 rows below the baseline, so it
    // qualifies as a comma.
    grouped.glyph("4", 0).tick(17).glyph("7", 21).glyph("0", 40).glyph("0", 59);
    point(grouped, 76).glyph("5", 80);
    EXPECT_EQ(LostNumberMarks::restored(LineInk(grouped.image), grouped.glyphs), "4,700.5");

    // Only two digits follow the tick before the point, so no comma is restored.
    Line twoAfter;
    twoAfter.glyph("4", 0).tick(17).glyph("7", 21).glyph("0", 40);
    point(twoAfter, 57).glyph("5", 61);
    EXPECT_EQ(LostNumberMarks::restored(LineInk(twoAfter.image), twoAfter.glyphs), std::nullopt);

    Line ungrouped;  // no point: the three digits end the number
    ungrouped.glyph("1", 0).tick(17).glyph("2", 21).glyph("5", 40).glyph("0", 59);
    EXPECT_EQ(LostNumberMarks::restored(LineInk(ungrouped.image), ungrouped.glyphs), "1,250");
}

TEST(LostNumberMarks, TheFootOfABrokenGlyphIsNoPoint) {
    // Thin rendering breaks a "0" into a top and a bottom arc: the bottom one sits on the baseline
    // like a dot, but the top one is right above it.
    Line line;
    line.glyph("1", 0).glyph("0", 21).glyph("0", 40);
    // The top arc lies in the band scanned above the dot, so the dot is rejected as the foot of a
    // broken glyph.
    line.ink({17, testing::kTop, 20, testing::kTop + 3});
    line.dot(17);
    EXPECT_EQ(LostNumberMarks::restored(LineInk(line.image), line.glyphs), std::nullopt);
}

TEST(LostNumberMarks, KeepsTheEnginesWordBreaksWhenRestoring) {
    Line line;
    line.glyph("2", 0, true).glyph("1", 60).dot(77).glyph("5", 81, true).glyph("U", 120).glyph("S", 140).glyph("D", 160, true);
    EXPECT_EQ(LostNumberMarks::restored(LineInk(line.image), line.glyphs), "2 1.5 USD");
}

}  // namespace
}  // namespace halvex::tesseract
