/*
 * Keeps one fixed table of futures contracts, each a root with its tick size, tick value and
 * currency, and answers point-value questions from it. The dollar rows and the set of roots are
 * derived from the table once, on first use, and kept in function-local statics, so every lookup
 * sees the table's order. pointValueForSymbol goes from a symbol to a root through futuresRoot and
 * then to the first row with that root. pointValueFromBrackets measures a dollar value from a
 * position's bracket rows and snaps it with tableValue, and uniqueRoot goes back from a dollar
 * point value to a root when only one row has it.
 */
#include "core/chart/platforms/wealthcharts/FuturesContracts.h"

#include <cmath>
#include <limits>

#include "core/chart/platforms/wealthcharts/FuturesSymbols.h"

namespace halvex::wealthcharts {

// Built on first call and returned by reference for the rest of the run. A row's point value is
// tickValue ÷ tickSize: ES gives 12.5 ÷ 0.25 = 50, ZN gives 15.625 ÷ 0.015625 = 1000. Order
// matters, because tableValue keeps the earlier of two equally near values and both derived lists
// keep table order.
const std::vector<FuturesContract>& futuresContracts() {
    constexpr ChartPnLUnit usd = ChartPnLUnit::usd;
    constexpr ChartPnLUnit eur = ChartPnLUnit::eur;
    // Only the last six rows are priced in euros. All others are in dollars, and those are the
    // rows dollarContracts keeps.
    static const std::vector<FuturesContract> table{
        {"ES", 0.25, 12.5, usd},         {"MES", 0.25, 1.25, usd},        {"NQ", 0.25, 5, usd},
        {"MNQ", 0.25, 0.5, usd},         {"RTY", 0.1, 5, usd},            {"M2K", 0.1, 0.5, usd},
        {"YM", 1, 5, usd},               {"MYM", 1, 0.5, usd},            {"NKD", 5, 25, usd},
        {"EMD", 0.1, 10, usd},           {"CL", 0.01, 10, usd},           {"MCL", 0.01, 1, usd},
        {"QM", 0.025, 12.5, usd},        {"BZ", 0.01, 10, usd},           {"NG", 0.001, 10, usd},
        {"MNG", 0.001, 1, usd},          {"QG", 0.005, 12.5, usd},        {"RB", 0.0001, 4.2, usd},
        {"HO", 0.0001, 4.2, usd},        {"GC", 0.1, 10, usd},            {"MGC", 0.1, 1, usd},
        {"SI", 0.005, 25, usd},          {"SIL", 0.005, 5, usd},          {"HG", 0.0005, 12.5, usd},
        {"MHG", 0.0005, 1.25, usd},      {"PL", 0.1, 5, usd},             {"PA", 0.1, 10, usd},
        {"6E", 0.00005, 6.25, usd},      {"M6E", 0.0001, 1.25, usd},      {"6B", 0.0001, 6.25, usd},
        {"M6B", 0.0001, 0.625, usd},     {"6J", 0.0000005, 6.25, usd},    {"MJY", 0.000001, 1.25, usd},
        {"6A", 0.00005, 5, usd},         {"M6A", 0.0001, 1, usd},         {"6C", 0.00005, 5, usd},
        {"MCD", 0.0001, 1, usd},         {"6S", 0.00005, 6.25, usd},      {"6N", 0.00005, 5, usd},
        {"6M", 0.00001, 5, usd},         {"ZB", 0.03125, 31.25, usd},     {"UB", 0.03125, 31.25, usd},
        {"ZN", 0.015625, 15.625, usd},   {"TN", 0.015625, 15.625, usd},   {"ZF", 0.0078125, 7.8125, usd},
        {"ZT", 0.00390625, 7.8125, usd},   {"SR3", 0.0025, 6.25, usd},    {"ZQ", 0.0025, 10.4175, usd},
        {"ZC", 0.25, 12.5, usd},         {"ZS", 0.25, 12.5, usd},         {"ZW", 0.25, 12.5, usd},
        {"KE", 0.25, 12.5, usd},         {"ZM", 0.1, 10, usd},            {"ZL", 0.01, 6, usd},
        {"ZO", 0.25, 12.5, usd},         {"LE", 0.025, 10, usd},          {"HE", 0.025, 10, usd},
        {"GF", 0.025, 12.5, usd},        {"BTC", 5, 25, usd},             {"MBT", 5, 0.5, usd},
        {"ETH", 0.25, 12.5, usd},        {"MET", 0.5, 0.05, usd},         {"VX", 0.05, 50, usd},
        {"VXM", 0.05, 5, usd},           {"DX", 0.005, 5, usd},           {"KC", 0.05, 18.75, usd},
        {"SB", 0.01, 11.2, usd},         {"CT", 0.01, 5, usd},            {"CC", 1, 10, usd},
        {"OJ", 0.05, 7.5, usd},          {"FDAX", 1, 25, eur},            {"FDXM", 1, 5, eur},
        {"FESX", 1, 10, eur},            {"FGBL", 0.01, 10, eur},         {"FGBM", 0.01, 10, eur},
        {"FGBS", 0.005, 5, eur},
    };
    return table;
}

const std::vector<FuturesContract>& dollarContracts() {
    // Filtered once. tableValue and uniqueRoot scan only these rows, so a euro contract is never
    // the answer to a dollar measurement.
    static const std::vector<FuturesContract> rows = [] {
        std::vector<FuturesContract> out;
        for (const FuturesContract& contract : futuresContracts()) {
            if (contract.currency == ChartPnLUnit::usd) out.push_back(contract);
        }
        return out;
    }();
    return rows;
}

const std::set<std::string>& knownRoots() {
    // Every root in the table is distinct, so this set has as many entries as the table has rows.
    // rootOfNormalized accepts a parsed root only when it is in this set.
    static const std::set<std::string> roots = [] {
        std::set<std::string> out;
        for (const FuturesContract& contract : futuresContracts()) out.insert(contract.root);
        return out;
    }();
    return roots;
}

std::optional<double> pointValueForSymbol(const std::string& symbol) {
    // The root comes from the symbol parser: «ESZ4» gives ES and 50, «/CLF5» gives CL and 10 ÷
    // 0.01 = 1000, and «FDAX» gives 25 in euros. «AAPL» has no known root and gives nothing.
    const std::optional<std::string> root = futuresRoot(symbol);
    if (!root) return std::nullopt;
    for (const FuturesContract& contract : futuresContracts()) {
        if (contract.root == *root) return contract.pointValue();
    }
    return std::nullopt;
}

std::optional<double> pointValueFromBrackets(double entry, double quantity, const std::vector<BracketLevel>& levels) {
    // A zero quantity would make every row's divisor zero. A negative (short) quantity is accepted
    // because each value is taken as an absolute.
    if (!std::isfinite(entry) || quantity == 0 || !std::isfinite(quantity)) return std::nullopt;
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
    double amounts = 0;
    double distances = 0;
    int usable = 0;
    for (const BracketLevel& level : levels) {
        // A row in points or euros, a zero amount, or a price equal to the entry cannot yield
        // dollars per point. Such a row neither counts as usable nor adds to the sums.
        if (level.currency != ChartPnLUnit::usd || !std::isfinite(level.pnl) || level.pnl == 0 ||
            !std::isfinite(level.price) || level.price == entry) {
            continue;
        }
        // Dollars per point for this row alone. With entry 5000 and quantity 1, an amount of 500
        // at 5010 gives 500 ÷ 10 = 50. With quantity −2, an amount of 1000 at 4990 gives 1000 ÷ 20
        // = 50.
        const double value = std::abs(level.pnl / (quantity * (level.price - entry)));
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        amounts += std::abs(level.pnl);
        distances += std::abs(level.price - entry);
        ++usable;
    }
    if (usable == 0) return std::nullopt;
    // The spread is measured against the largest row value: 50 and 52 give 2 ÷ 52 ≈ 3.8 %, above
    // the 3 % allowed. A single usable row skips this check.
    if (usable >= 2 && !(largest > 0 && (largest - smallest) / largest <= bracketAgreementTolerance)) {
        return std::nullopt;  // the brackets disagree
    }
    // The combined value weighs rows by their distance instead of averaging the per-row values.
    // Rows of 500 over 10 points and 250 over 5 points give 750 ÷ (1 × 15) = 50.
    return tableValue(amounts / (std::abs(quantity) * distances));
}

// Non-finite and non-positive inputs are refused before the scan. The scan then looks for the
// nearest point value among the dollar rows, and the strict comparison keeps the first of equally
// near rows. The relative distance is taken against the table value: 50.4 is 0.8 % from 50 and
// snaps to it, while 51 is 2 % away and gives nothing.
std::optional<double> tableValue(double value) {
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    std::optional<double> nearest;
    for (const FuturesContract& contract : dollarContracts()) {
        const double candidate = contract.pointValue();
        if (!nearest || std::abs(candidate - value) < std::abs(*nearest - value)) nearest = candidate;
    }
    if (!nearest || std::abs(*nearest - value) / *nearest > tableMatchTolerance) return std::nullopt;
    return nearest;
}

// Matches within a relative tolerance of 1e-9, so a value computed by division still equals its
// row. It returns nothing as soon as a second row matches, so 20 names NQ while 50 names none. A
// zero input leaves no tolerance at all.
std::optional<std::string> uniqueRoot(double pointValue) {
    std::optional<std::string> found;
    for (const FuturesContract& contract : dollarContracts()) {
        if (std::abs(contract.pointValue() - pointValue) > 1e-9 * std::abs(pointValue)) continue;
        if (found) return std::nullopt;
        found = contract.root;
    }
    return found;
}

}  // namespace halvex::wealthcharts
