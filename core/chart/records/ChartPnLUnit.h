#pragma once

#include <array>
#include <optional>
#include <string>

namespace halvex {

// The unit a chart prints a P&L or protective amount in: a currency, a price-movement unit, or a
// percentage.
enum class ChartPnLUnit { usd, eur, gbp, ticks, pips, points, percent };

inline constexpr std::array<ChartPnLUnit, 7> allChartPnLUnits{ChartPnLUnit::usd,   ChartPnLUnit::eur,
                                                              ChartPnLUnit::gbp,   ChartPnLUnit::ticks,
                                                              ChartPnLUnit::pips,  ChartPnLUnit::points,
                                                              ChartPnLUnit::percent};

// "USD", "EUR", "GBP", "TICKS", "PIPS", "POINTS" or "PERCENT".
const std::string& rawValue(ChartPnLUnit unit);
std::optional<ChartPnLUnit> parseChartPnLUnit(const std::string& text);

// A currency (the amount is money), as opposed to a price movement or a percentage.
bool isMoney(ChartPnLUnit unit);
// Ticks, pips or points: the amount counts price movement.
bool isPriceMovement(ChartPnLUnit unit);

}  // namespace halvex
