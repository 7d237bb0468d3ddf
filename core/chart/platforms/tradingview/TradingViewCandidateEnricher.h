#pragma once

#include <functional>
#include <optional>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/media/PixelRect.h"

namespace halvex::tradingview {

// Reads the quantity printed in the badge at `badge` beside the text at `text` (pixel bounds in
// the frame); nothing when no quantity can be read.
using BadgeQuantityReader = std::function<std::optional<double>(const PixelFrame& frame, const PixelRect& badge,
                                                                 const PixelRect& text,
                                                                 const ChartRecognitionTools& tools)>;

// One raw text refined with pixel analysis: its badge role (with "-unlined" when the position line
// is mostly missing), badge rectangle and, when the text itself holds no quantity, the quantity
// read from the badge digits. A filled box far wider than tall (a price tag on the axis) is no
// badge: the text beside it gets the ambiguous role. A text not worth probing comes back unchanged.
ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, const ChartRecognitionTools& tools);
// The same with the badge digits read by `readBadgeQuantity` (called at most once).
ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, const ChartRecognitionTools& tools,
                         const BadgeQuantityReader& readBadgeQuantity);

}  // namespace halvex::tradingview
