/*
 * Translates ChartPnLUnit to and from its upper-case wire text, by ordinal lookup one way and
 * exact matching the other. It also groups the units: USD, EUR and GBP count as money, ticks, pips
 * and points count as price movement, and percent falls in neither group.
 */
#include "core/chart/records/ChartPnLUnit.h"

namespace halvex {

namespace {
// Function-local so records built during static initialisation still find the texts.
const std::array<std::string, 7>& pnlUnitRawValues() {
    static const std::array<std::string, 7> values{"USD", "EUR", "GBP", "TICKS", "PIPS", "POINTS", "PERCENT"};
    return values;
}
}  // namespace

const std::string& rawValue(ChartPnLUnit unit) { return pnlUnitRawValues()[static_cast<std::size_t>(unit)]; }

// Matching is case-sensitive, so "usd" parses to nullopt.
std::optional<ChartPnLUnit> parseChartPnLUnit(const std::string& text) {
    for (const auto unit : allChartPnLUnits) {
        if (rawValue(unit) == text) return unit;
    }
    return std::nullopt;
}

bool isMoney(ChartPnLUnit unit) {
    return unit == ChartPnLUnit::usd || unit == ChartPnLUnit::eur || unit == ChartPnLUnit::gbp;
}

bool isPriceMovement(ChartPnLUnit unit) {
    return unit == ChartPnLUnit::ticks || unit == ChartPnLUnit::pips || unit == ChartPnLUnit::points;
}

}  // namespace halvex
