#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// What the pixels around a recognised text showed. TradingView: a filled position badge (long or
// short), an unfilled order badge, a coloured label that is neither, or no badge. WealthCharts: an
// outlined box in the position's, a limit order's or a stop order's colour, an outline of no known
// colour, or no box.
enum class ChartVisualKind {
    activeLong,
    activeShort,
    unfilledOrder,
    ambiguousColoredLabel,
    noBadge,
    boxPosition,
    boxLimit,
    boxStop,
    boxAmbiguous,
    noBox,
};

// The visual role the readers give a recognised text: its kind, and for a badge or a box whether
// the position or order line leaves it ("lined"; too little line reads "-unlined" in the raw value).
struct ChartVisualRole {
    ChartVisualKind kind = ChartVisualKind::noBadge;
    bool lined = true;

    bool operator==(const ChartVisualRole&) const = default;

    // A filled long or short position badge, lined or not.
    bool isActiveBadge() const { return kind == ChartVisualKind::activeLong || kind == ChartVisualKind::activeShort; }
    // +1 for a long badge, -1 for a short one, absent otherwise.
    std::optional<std::int64_t> badgeSide() const;
    // Any WealthCharts outline, whatever its colour.
    bool isOutlinedBox() const;
    // A WealthCharts outline in one of the three known colours.
    bool hasBoxColour() const;
    // The same role without its line.
    ChartVisualRole unlined() const { return {kind, false}; }
};

// "active-long", "active-short", "unfilled-order", "ambiguous-colored-label", "no-badge",
// "wc-position", "wc-limit", "wc-stop", "wc-ambiguous", "wc-no-box", each followed by "-unlined"
// when the role is not lined.
std::string rawValue(const ChartVisualRole& role);
std::optional<ChartVisualRole> parseChartVisualRole(std::string_view text);

// Queries on a candidate's optional role: false (or absent) without one.
bool isActiveBadge(const std::optional<ChartVisualRole>& role);
bool isLinedActiveBadge(const std::optional<ChartVisualRole>& role);
std::optional<std::int64_t> badgeSide(const std::optional<ChartVisualRole>& role);
bool isOutlinedBox(const std::optional<ChartVisualRole>& role);
bool isLinedOutlinedBox(const std::optional<ChartVisualRole>& role);
bool hasBoxColour(const std::optional<ChartVisualRole>& role);
bool hasKind(const std::optional<ChartVisualRole>& role, ChartVisualKind kind);

}  // namespace halvex
