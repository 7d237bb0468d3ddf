/*
 * Turns a ChartImageAnalysisResult into a few aligned lines. The first is a heading with the
 * detection result, detector version and text count. The position, side, P&L, protective level and
 * point value rows follow, but only when something was detected. Symbol, entry price, pane,
 * confidence and the commonest rejection reasons are always shown. Small formatters render each
 * value, and row pads every label to one width so the values line up.
 */
#include "client/commands/ChartReadingSummary.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>

namespace halvex::client {
namespace {

// Rejection reasons shown under a reading; the full list is in --json.
constexpr std::size_t shownRejectionReasons = 3;

// Always shows the sign and two decimals: 120 gives "+120.00" and -42.5 gives "-42.50".
std::string signedAmount(double value) { return fmt::format("{:+.2f}", value); }

// An absent level shows as "-". Otherwise it shows the amount, its unit, and the price in {:g}
// form, e.g. "+120.00 USD (at 4520.25)".
std::string level(const std::optional<ChartProtectiveLevel>& value) {
    if (!value) return "-";
    std::string text = signedAmount(value->value);
    text += " " + rawValue(value->unit);
    if (value->price) text += fmt::format(" (at {:g})", *value->price);
    return text;
}

// Where the side of the trade came from, in a user's words.
std::string sideSource(ChartSideBasis basis) {
    // unknown breaks out of the switch and shares the fallback text below with any value not
    // listed.
    switch (basis) {
        case ChartSideBasis::badgeColour: return "the position badge's colour";
        case ChartSideBasis::bracketVerb: return "the Buy/Sell verb of the bracket rows";
        case ChartSideBasis::lastPrice: return "the last price";
        case ChartSideBasis::unknown: break;
    }
    return "unknown (no bracket rows; the sign shown is a placeholder)";
}

// Dereferences pointValue without a check; the caller adds this row only when it is set. Any basis
// other than brackets reads as the contract table.
std::string pointValue(const ChartTradeObservation& o) {
    std::string text = fmt::format("{:g} USD", *o.pointValue);
    if (o.pointValueBasis) {
        text += *o.pointValueBasis == ChartPointValueBasis::brackets ? " (from the brackets" : " (from the contract table";
        if (o.inferredInstrumentRoot) text += ", as for " + *o.inferredInstrumentRoot;
        text += ")";
    }
    return text;
}

// The label goes after two spaces, left-aligned in 13 columns: "take profit" (11 characters) gets
// two spaces of padding before its value.
std::string row(const char* name, const std::string& value) { return fmt::format("  {:<13}{}\n", name, value); }

std::string rejectionReasons(const std::vector<ChartOCRCandidate>& candidates) {
    // std::map keeps the reasons in alphabetical order, and that order is what the sort below
    // starts from.
    std::map<std::string, int> counts;
    for (const auto& candidate : candidates) {
        if (candidate.rejectionReason) ++counts[*candidate.rejectionReason];
    }
    std::vector<std::pair<std::string, int>> ranked(counts.begin(), counts.end());
    // Because stable_sort keeps alphabetical order among equal counts, ties stay alphabetical.
    // With counts low-confidence 3, order-button 2, empty-text 1 and unfilled-badge 1, the cut to
    // three keeps empty-text and drops unfilled-badge.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > shownRejectionReasons) ranked.resize(shownRejectionReasons);
    std::string text;
    // Entries are joined with ", " (none before the first) and read like "low-confidence ×3".
    for (const auto& [reason, count] : ranked) text += (text.empty() ? "" : ", ") + fmt::format("{} ×{}", reason, count);
    return text.empty() ? "-" : text;
}

}  // namespace

std::string chartReadingSummary(const ChartImageAnalysisResult& result) {
    const ChartTradeObservation& o = result.observation;
    std::string text = fmt::format("{} ({}, {} texts read)\n", o.detected ? "Position detected" : "No position detected",
                                   result.detectorVersion, result.candidates.size());
    if (o.detected) {
        std::string position = "unreadable";
        const bool sideKnown = o.sideBasis != ChartSideBasis::unknown;
        if (o.position) {
            // {:+g} prints -3 as "-3" and 2 as "+2". If sideBasis is unset, it counts as known, so
            // the sign alone picks long or short.
            position = fmt::format("{:+g} ({})", *o.position, !sideKnown ? "side unknown" : *o.position > 0 ? "long" : "short");
        }
        text += row("position", position);
        if (o.sideBasis) text += row("side from", sideSource(*o.sideBasis));
        // The unit is appended only when a currency was read; a missing P&L shows "-".
        text += row("P&L", o.pnl ? signedAmount(*o.pnl) + (o.currency ? " " + rawValue(*o.currency) : "") : "-");
        text += row("take profit", level(o.takeProfit));
        text += row("stop loss", level(o.stopLoss));
        if (o.pointValue) text += row("a point is", pointValue(o));
    }
    text += row("symbol", o.symbol.value_or("-"));
    std::string entry = "-";
    if (o.entryPrice) {
        entry = fmt::format("{:g}", *o.entryPrice);
        // The tolerance is printed to two significant digits: 0.375 becomes "0.38".
        if (o.entryPriceTolerance) entry += fmt::format(" ± {:.2g}", *o.entryPriceTolerance);
    }
    text += row("entry price", entry);
    // A reading tied to no pane is reported as covering the whole frame.
    text += row("pane", o.pane ? o.pane->label() : "whole frame");
    text += row("confidence", fmt::format("{:.2f}", o.confidence));
    text += row("rejected", rejectionReasons(result.candidates));
    return text;
}

}  // namespace halvex::client
