#pragma once

// Test support: a line image as the engine sees it (dark ink on white), drawn from plain strokes,
// with the glyphs the engine reports for it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/chart/ocr/tesseract/ReadGlyph.h"
#include "core/media/GreyImage.h"

namespace halvex::tesseract::testing {

inline constexpr std::int64_t kTop = 10;
inline constexpr std::int64_t kBaseline = 37;  // digits 27 rows tall, as the engine's line images are scaled

struct SyntheticTextLine {
    GreyImage image;
    std::vector<ReadGlyph> glyphs;

    SyntheticTextLine() {
        image.width = 260;
        image.height = 50;
        image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 255);
    }
    SyntheticTextLine& ink(const PixelRect& box) {
        for (std::int64_t y = box.minY; y < box.maxY; ++y) {
            for (std::int64_t x = box.minX; x < box.maxX; ++x) image.pixels[static_cast<std::size_t>(y * image.width + x)] = 0;
        }
        return *this;
    }
    // A glyph read at x, 16 wide; its ink a stroke in the middle. The engine's box is looser.
    SyntheticTextLine& glyph(const std::string& text, std::int64_t x, bool endsWord = false) {
        ink({x + 5, kTop, x + 11, kBaseline});
        glyphs.push_back({text, {x - 2, kTop, x + 18, kBaseline}, endsWord});
        return *this;
    }
    // A glyph the engine reports over `box` without drawing any ink of its own.
    SyntheticTextLine& read(const std::string& text, const PixelRect& box, bool endsWord = false) {
        glyphs.push_back({text, box, endsWord});
        return *this;
    }
    SyntheticTextLine& dot(std::int64_t x) { return ink({x, kBaseline - 3, x + 3, kBaseline}); }
    // A comma's tick: from just above the baseline to a quarter of the digits' height below it.
    SyntheticTextLine& tick(std::int64_t x) { return ink({x, kBaseline - 3, x + 3, kBaseline + 6}); }
    // A plus 15 wide with 3-pixel arms, centred a little below the digits' middle height.
    SyntheticTextLine& plus(std::int64_t x) {
        ink({x, 24, x + 15, 27});
        return ink({x + 6, 18, x + 9, 33});
    }
    SyntheticTextLine& minus(std::int64_t x) { return ink({x, 23, x + 12, 26}); }
};

}  // namespace halvex::tesseract::testing
