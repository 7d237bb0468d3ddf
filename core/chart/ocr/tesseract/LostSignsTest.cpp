/*
 * Tests LostSigns::restored on synthetic lines with a plus, a minus or a look-alike stroke before
 * the amount «7.5». The stroke is reported in different ways among the engine's glyphs, and each
 * case checks the text joined by textOf, or nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chart/ocr/tesseract/LostSigns.h"
#include "core/chart/ocr/tesseract/SyntheticTextLine.h"

namespace halvex::tesseract {
namespace {

using testing::kBaseline;
using testing::kTop;
using Line = testing::SyntheticTextLine;

std::optional<std::string> restoredText(const Line& line) {
    const auto glyphs = LostSigns::restored(LineInk(line.image), line.glyphs);
    if (!glyphs) return std::nullopt;
    return textOf(*glyphs);
}

// «7.5» after the sign: a digit, a point the engine read, a digit.
Line& amountAt(Line& line, std::int64_t x) {
    // With x = 21 the "7" stroke spans columns 26 to 32 and is taken as the first digit's ink. The
    // point's dot is too short to count as full height.
    line.glyph("7", x).dot(x + 17).read(".", {x + 16, kBaseline - 4, x + 21, kBaseline}).glyph("5", x + 21);
    return line;
}

struct Case {
    const char* what;
    Line line;
    std::optional<std::string> expected;
};

TEST(LostSigns, RestoresAPlusOrMinusStrokeRightBeforeAnAmount) {
    std::vector<Case> cases;
    {
        Case c{"a plus read as a digit", Line(), "+7.5"};
        // The digit tops 10, 10 and 18 give a median of 10, so the band stays 27 tall. The plus's
        // centre column 9 lies in the "4" box but the digit stroke's centre does not, so the "4"
        // itself is replaced.
        c.line.plus(2).read("4", {0, kTop + 8, 18, kBaseline});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a plus inside the first digit's box", Line(), "+7.5"};
        c.line.plus(2);
        amountAt(c.line, 21);
        // Widening the "7" box to 0 puts both the plus and the digit stroke inside it, so the sign
        // is inserted before the "7".
        c.line.glyphs.front().box.minX = 0;
        cases.push_back(std::move(c));
    }
    {
        Case c{"a minus read as a quote mark", Line(), "-7.5"};
        c.line.minus(4).read("\u201C", {3, 21, 17, 28});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a minus not read at all", Line(), "-7.5"};
        c.line.minus(4);
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a sign read already", Line(), std::nullopt};
        c.line.minus(4).read("-", {3, 21, 17, 28});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a currency prefix: its strokes are no sign, and the sign goes before it", Line(), std::nullopt};
        c.line.plus(2).read("$", {0, kTop - 2, 18, kBaseline + 2});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a stroke inside a letter the engine read", Line(), std::nullopt};
        c.line.minus(4).read("E", {0, kTop, 18, kBaseline}, true);
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a bar on the baseline is an underscore", Line(), std::nullopt};
        // This bar's middle lies at 51/54 of the band's height, past the 75% limit, so it draws no
        // sign.
        c.line.ink({4, kBaseline - 3, 16, kBaseline});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a cross before a whole number (a count, not an amount)", Line(), std::nullopt};
        c.line.plus(2).glyph("7", 21).glyph("5", 40);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a solid square is no plus", Line(), std::nullopt};
        // Its 225 inked pixels exceed 65% of the 15-by-15 box, so it is no plus.
        c.line.ink({2, 18, 17, 33});
        amountAt(c.line, 21);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a stroke far from the amount", Line(), std::nullopt};
        // The "7" stroke starts at column 65, 49 columns right of the minus and beyond eight
        // tenths of the 27-row height.
        c.line.minus(4);
        amountAt(c.line, 60);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) EXPECT_EQ(restoredText(c.line), c.expected) << c.what;
}

}  // namespace
}  // namespace halvex::tesseract
