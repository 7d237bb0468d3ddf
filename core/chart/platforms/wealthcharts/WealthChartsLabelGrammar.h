#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/chart/records/ChartPnLUnit.h"

namespace halvex::wealthcharts {

// A WealthCharts position box read as text: «2 | +12.50pt».
struct PositionReading {
    double quantity = 0;
    bool quantityIsFractional = false;
    double pnl = 0;          // signed; 0 for an unsigned zero
    ChartPnLUnit currency = ChartPnLUnit::usd;  // points or dollars
    bool isSigned = false;   // the amount carried an explicit sign
    std::string text;        // the cleaned (and repaired) text that was parsed

    bool operator==(const PositionReading&) const = default;
};

// Why a text is not a position box.
enum class LabelGrammarFailure { missingUnit, unsignedPnL, notALabel };

// The order type of a bracket row.
enum class BracketKind { limit, stop, stopLimit };

inline constexpr std::array<BracketKind, 3> allBracketKinds{BracketKind::limit, BracketKind::stop,
                                                           BracketKind::stopLimit};
const std::string& rawValue(BracketKind kind);
std::optional<BracketKind> parseBracketKind(const std::string& text);
// A limit bracket takes profit; stops of either kind limit the loss.
inline bool isTarget(BracketKind kind) { return kind == BracketKind::limit; }

// A WealthCharts bracket row read as text: «Sell 1 | Limit | +665.00 $».
struct BracketReading {
    std::string verb;                // "BUY" or "SELL"
    std::int64_t protectedSide = 0;  // +1 for SELL (it protects a long), −1 for BUY
    double quantity = 0;
    BracketKind kind = BracketKind::limit;
    std::optional<double> pnl;       // the signed amount the bracket would realise
    std::optional<ChartPnLUnit> currency;  // points or dollars
    std::string text;                // the cleaned (and repaired) row text
    // The price a working order's row shows where a bracket shows its amount: unsigned, no unit.
    std::optional<double> orderPrice;

    bool operator==(const BracketReading&) const = default;
};

// A label's text without the box's separators, dash runs and the close cross, in single spaces:
// «2 | +12.50pt ×» reads «2 +12.50pt».
std::string cleanedLabel(const std::string& text);
// A word without a leading or trailing run of two or more of "-", "_", "=", "~"; a single leading
// minus stays.
std::string strippedDashRuns(const std::string& word);

// The position box's quantity and signed amount with its unit, or why the text is none. Up to three
// words read off what stands against the box are read past: before the quantity, words without a
// digit, sign, currency or order word; after the amount, words of at most two characters or without
// a digit.
std::variant<PositionReading, LabelGrammarFailure> readPosition(const std::string& text);

// A bracket row's verb, quantity, order type and (when signed and with a unit) its amount, or the
// price of a working order's row.
std::optional<BracketReading> readBracket(const std::string& text);

}  // namespace halvex::wealthcharts
