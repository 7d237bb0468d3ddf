#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/chart/reading/TextRow.h"
#include "core/chart/records/ChartPnLUnit.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::tradingview {

// A row accepted as the open position's label.
struct ParsedPositionLabel {
    double position = 0;  // quantity magnitude × badge side
    double pnl = 0;
    ChartPnLUnit currency = ChartPnLUnit::usd;
    double confidence = 0;  // always 0 here; the frame classifier scores the row itself
    std::vector<std::string> evidence;
    std::string snippet;
    double shapeConfidence = 0;

    bool operator==(const ParsedPositionLabel&) const = default;
};

struct RowRejection {
    ChartRejectionRule rule;
    std::optional<std::string> detail;

    bool operator==(const RowRejection&) const = default;
};

// The verdict on one row: accepted with the parsed label, or rejected with a rule.
using RowVerdict = std::variant<ParsedPositionLabel, RowRejection>;

// Whether the row is an open position label, with which signed quantity, P&L and currency, or why
// not.
RowVerdict evaluate(const TextRow& row);

// The evidence tag that names the kind of P&L unit.
const std::string& unitEvidence(ChartPnLUnit currency);

}  // namespace halvex::tradingview
