#include "core/chart/platforms/wealthcharts/FuturesContracts.h"

#include <cmath>
#include <limits>

#include "core/chart/platforms/wealthcharts/FuturesSymbols.h"

namespace halvex::wealthcharts {

const std::vector<FuturesContract>& futuresContracts() {
    static const std::vector<FuturesContract> table{
        {"ES", 0.25, 12.5, "USD"},       {"MES", 0.25, 1.25, "USD"},      {"NQ", 0.25, 5, "USD"},
        {"MNQ", 0.25, 0.5, "USD"},       {"RTY", 0.1, 5, "USD"},          {"M2K", 0.1, 0.5, "USD"},
        {"YM", 1, 5, "USD"},             {"MYM", 1, 0.5, "USD"},          {"NKD", 5, 25, "USD"},
        {"EMD", 0.1, 10, "USD"},         {"CL", 0.01, 10, "USD"},         {"MCL", 0.01, 1, "USD"},
        {"QM", 0.025, 12.5, "USD"},      {"BZ", 0.01, 10, "USD"},         {"NG", 0.001, 10, "USD"},
        {"MNG", 0.001, 1, "USD"},        {"QG", 0.005, 12.5, "USD"},      {"RB", 0.0001, 4.2, "USD"},
        {"HO", 0.0001, 4.2, "USD"},      {"GC", 0.1, 10, "USD"},          {"MGC", 0.1, 1, "USD"},
        {"SI", 0.005, 25, "USD"},        {"SIL", 0.005, 5, "USD"},        {"HG", 0.0005, 12.5, "USD"},
        {"MHG", 0.0005, 1.25, "USD"},    {"PL", 0.1, 5, "USD"},           {"PA", 0.1, 10, "USD"},
        {"6E", 0.00005, 6.25, "USD"},    {"M6E", 0.0001, 1.25, "USD"},    {"6B", 0.0001, 6.25, "USD"},
        {"M6B", 0.0001, 0.625, "USD"},   {"6J", 0.0000005, 6.25, "USD"},  {"MJY", 0.000001, 1.25, "USD"},
        {"6A", 0.00005, 5, "USD"},       {"M6A", 0.0001, 1, "USD"},       {"6C", 0.00005, 5, "USD"},
        {"MCD", 0.0001, 1, "USD"},       {"6S", 0.00005, 6.25, "USD"},    {"6N", 0.00005, 5, "USD"},
        {"6M", 0.00001, 5, "USD"},       {"ZB", 0.03125, 31.25, "USD"},   {"UB", 0.03125, 31.25, "USD"},
        {"ZN", 0.015625, 15.625, "USD"}, {"TN", 0.015625, 15.625, "USD"}, {"ZF", 0.0078125, 7.8125, "USD"},
        {"ZT", 0.00390625, 7.8125, "USD"}, {"SR3", 0.0025, 6.25, "USD"},  {"ZQ", 0.0025, 10.4175, "USD"},
        {"ZC", 0.25, 12.5, "USD"},       {"ZS", 0.25, 12.5, "USD"},       {"ZW", 0.25, 12.5, "USD"},
        {"KE", 0.25, 12.5, "USD"},       {"ZM", 0.1, 10, "USD"},          {"ZL", 0.01, 6, "USD"},
        {"ZO", 0.25, 12.5, "USD"},       {"LE", 0.025, 10, "USD"},        {"HE", 0.025, 10, "USD"},
        {"GF", 0.025, 12.5, "USD"},      {"BTC", 5, 25, "USD"},           {"MBT", 5, 0.5, "USD"},
        {"ETH", 0.25, 12.5, "USD"},      {"MET", 0.5, 0.05, "USD"},       {"VX", 0.05, 50, "USD"},
        {"VXM", 0.05, 5, "USD"},         {"DX", 0.005, 5, "USD"},         {"KC", 0.05, 18.75, "USD"},
        {"SB", 0.01, 11.2, "USD"},       {"CT", 0.01, 5, "USD"},          {"CC", 1, 10, "USD"},
        {"OJ", 0.05, 7.5, "USD"},        {"FDAX", 1, 25, "EUR"},          {"FDXM", 1, 5, "EUR"},
        {"FESX", 1, 10, "EUR"},          {"FGBL", 0.01, 10, "EUR"},       {"FGBM", 0.01, 10, "EUR"},
        {"FGBS", 0.005, 5, "EUR"},
    };
    return table;
}

const std::vector<FuturesContract>& dollarContracts() {
    static const std::vector<FuturesContract> rows = [] {
        std::vector<FuturesContract> out;
        for (const FuturesContract& contract : futuresContracts()) {
            if (contract.currency == "USD") out.push_back(contract);
        }
        return out;
    }();
    return rows;
}

const std::set<std::string>& knownRoots() {
    static const std::set<std::string> roots = [] {
        std::set<std::string> out;
        for (const FuturesContract& contract : futuresContracts()) out.insert(contract.root);
        return out;
    }();
    return roots;
}

std::optional<double> pointValueForSymbol(const std::string& symbol) {
    const std::optional<std::string> root = futuresRoot(symbol);
    if (!root) return std::nullopt;
    for (const FuturesContract& contract : futuresContracts()) {
        if (contract.root == *root) return contract.pointValue();
    }
    return std::nullopt;
}

std::optional<double> pointValueFromBrackets(double entry, double quantity, const std::vector<BracketLevel>& levels) {
    if (!std::isfinite(entry) || quantity == 0 || !std::isfinite(quantity)) return std::nullopt;
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
    double amounts = 0;
    double distances = 0;
    int usable = 0;
    for (const BracketLevel& level : levels) {
        if (level.currency != "USD" || !std::isfinite(level.pnl) || level.pnl == 0 || !std::isfinite(level.price) ||
            level.price == entry) {
            continue;
        }
        const double value = std::abs(level.pnl / (quantity * (level.price - entry)));
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        amounts += std::abs(level.pnl);
        distances += std::abs(level.price - entry);
        ++usable;
    }
    if (usable == 0) return std::nullopt;
    if (usable >= 2 && !(largest > 0 && (largest - smallest) / largest <= bracketAgreementTolerance)) {
        return std::nullopt;  // the brackets disagree
    }
    return tableValue(amounts / (std::abs(quantity) * distances));
}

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
