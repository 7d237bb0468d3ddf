#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/chart/records/ChartPnLUnit.h"

namespace halvex::wealthcharts {

// One futures contract as the WealthCharts reader knows it: the price step and what one step is
// worth per contract.
struct FuturesContract {
    std::string root;
    double tickSize = 0;   // price units per tick
    double tickValue = 0;  // money per tick and contract
    ChartPnLUnit currency = ChartPnLUnit::usd;

    // Money per full price point and contract.
    double pointValue() const { return tickValue / tickSize; }

    bool operator==(const FuturesContract&) const = default;
};

// A protective bracket row reduced to what a point value needs: its amount, the amount's unit and
// the price it sits at.
struct BracketLevel {
    double pnl = 0;
    ChartPnLUnit currency = ChartPnLUnit::usd;
    double price = 0;

    bool operator==(const BracketLevel&) const = default;
};

// Relative spread allowed between the point values of the bracket rows of one position.
inline constexpr double bracketAgreementTolerance = 0.03;
// Relative distance allowed between a measured point value and a value of the table.
inline constexpr double tableMatchTolerance = 0.01;

// The contract table: index, energy, metals, currency, rate, grain, livestock, crypto, volatility,
// soft and Eurex futures, in a fixed order.
const std::vector<FuturesContract>& futuresContracts();
// The rows priced in US dollars, in table order.
const std::vector<FuturesContract>& dollarContracts();
const std::set<std::string>& knownRoots();

// The point value of the contract a symbol names (in that contract's currency); absent when the
// symbol names no known root.
std::optional<double> pointValueForSymbol(const std::string& symbol);

// The dollar value of one point from the bracket rows of a position: each usable row (dollars,
// a non-zero amount, a price off the entry) gives |pnl ÷ (quantity × (price − entry))|; the rows
// must agree within bracketAgreementTolerance, and their combined value is snapped to the table.
std::optional<double> pointValueFromBrackets(double entry, double quantity, const std::vector<BracketLevel>& levels);

// The table's dollar point value nearest `value`, when within tableMatchTolerance of it.
std::optional<double> tableValue(double value);

// The root of the only dollar contract worth `pointValue` per point; absent when none or several are.
std::optional<std::string> uniqueRoot(double pointValue);

}  // namespace halvex::wealthcharts
