#pragma once

#include <string>

#include "core/chart/records/ChartImageAnalysisResult.h"

namespace halvex::client {

// A chart image reading as a person checks it at a glance: detected or not, the signed position,
// P&L and unit, protective levels, symbol, entry price, pane, confidence, and the commonest reasons
// texts were rejected. Several lines, each ending in a line feed.
std::string chartReadingSummary(const ChartImageAnalysisResult& result);

}  // namespace halvex::client
