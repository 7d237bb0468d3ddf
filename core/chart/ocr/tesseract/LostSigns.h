#pragma once

#include <optional>
#include <vector>

#include "core/chart/ocr/tesseract/LineInkBlobs.h"
#include "core/chart/ocr/tesseract/ReadGlyph.h"

namespace halvex::tesseract {

// Restores the sign of an amount that the engine dropped or misread. In small UI text the «+» of
// «+772.00» is often read as a «4», or swallowed into the box of the digit after it, and a «−» as a
// quote mark; the amount then reads as a different number or loses its direction. A sign is put
// back where the line image shows a plus or a minus stroke at the digits' middle height right
// before the first digit of an amount (a number with a point or a comma), with no sign read there.
// `ink` is the line as the engine saw it (dark ink on white) with its blobs; `glyphs` are in
// reading order. Returns the glyphs with the signs restored, or nothing when none was lost.
namespace LostSigns {

std::optional<std::vector<ReadGlyph>> restored(const LineInk& ink, const std::vector<ReadGlyph>& glyphs);

}  // namespace LostSigns

}  // namespace halvex::tesseract
