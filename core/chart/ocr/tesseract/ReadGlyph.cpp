/*
 * Finds where a line's digits stand from the engine's glyph boxes, and joins glyphs back into a
 * line's text.
 */
#include "core/chart/ocr/tesseract/ReadGlyph.h"

#include <algorithm>

namespace halvex::tesseract {

namespace {

std::int64_t median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values. digitMetricsOf never calls
    // it with fewer than two.
    return values[values.size() / 2];
}

}  // namespace

std::optional<DigitMetrics> digitMetricsOf(const std::vector<ReadGlyph>& glyphs) {
    std::vector<std::int64_t> tops;
    std::vector<std::int64_t> bottoms;
    std::vector<std::int64_t> heights;
    for (const ReadGlyph& glyph : glyphs) {
        if (!glyph.isDigit()) continue;
        tops.push_back(glyph.box.minY);
        bottoms.push_back(glyph.box.maxY);
        heights.push_back(glyph.box.height());
    }
    if (tops.size() < 2) return std::nullopt;
    // Each figure is its own median, so height need not equal baseline minus top: heights 19, 27
    // and 27 give 27.
    return DigitMetrics{median(std::move(tops)), median(std::move(bottoms)), median(std::move(heights))};
}

std::string textOf(const std::vector<ReadGlyph>& glyphs) {
    std::string text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += glyphs[i].text;
        if (glyphs[i].endsWord && i + 1 < glyphs.size()) text += ' ';
    }
    return text;
}

}  // namespace halvex::tesseract
