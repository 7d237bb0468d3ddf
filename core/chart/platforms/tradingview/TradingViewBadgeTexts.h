#pragma once

#include <string>

namespace halvex::tradingview {

// Which recognised texts are worth a pixel probe for a quantity badge. All work on the normalised,
// upper-cased text.
bool looksLikePnL(const std::string& text);
bool worthProbingForBadge(const std::string& text);
bool containsNearMissUnit(const std::string& text);
// A quantity followed by a signed amount ("1 +12.50 USD"): the quantity was read as text.
bool containsQuantity(const std::string& text);

}  // namespace halvex::tradingview
