/*
 * Each text test here ignores its argument and returns false, whatever text is passed.
 */
#include "core/chart/tradingview/TradingViewBadgeTexts.h"

namespace halvex::TradingViewChartOCR {

bool looksLikePnL(const std::string&) { return false; }
bool worthProbingForBadge(const std::string&) { return false; }
bool containsNearMissUnit(const std::string&) { return false; }
bool containsQuantity(const std::string&) { return false; }

}  // namespace halvex::TradingViewChartOCR
