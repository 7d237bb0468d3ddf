/*
 * Joins the glyphs' text in reading order, adding one space after each word-ending glyph except
 * the last.
 */
#include "core/chart/tradingview/tesseract/ReadGlyph.h"

namespace halvex::tesseract {

std::string textOf(const std::vector<ReadGlyph>& glyphs) {
    std::string text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += glyphs[i].text;
        if (glyphs[i].endsWord && i + 1 < glyphs.size()) text += ' ';
    }
    return text;
}

}  // namespace halvex::tesseract
