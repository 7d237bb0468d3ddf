#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/ocr/tesseract/LineInkBlobs.h"
#include "core/chart/ocr/tesseract/ReadGlyph.h"

namespace halvex::tesseract {

// Restores decimal points and grouping commas the engine dropped. In small, tightly set UI text
// the point of "1.35" or "202.00" is a dot of one or two source pixels, and the comma of
// "4,700.00" a tick hardly bigger, that the engine often reads past, which turns a price or an
// amount into a different number. A point is put back where the line image shows a lone dot on
// the digits' baseline between two digits the engine read, in a number that has no point yet; a
// comma where a lone tick hangs from the baseline between two digits with exactly three digits
// after it. `ink` is the line as the engine saw it (dark ink on white) with its blobs; `glyphs`
// are in reading order. Returns the line's text (words joined by one space) with the marks
// restored, or nothing when none was missing.
namespace LostNumberMarks {

std::optional<std::string> restored(const LineInk& ink, const std::vector<ReadGlyph>& glyphs);

}  // namespace LostNumberMarks

}  // namespace halvex::tesseract
