#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex {

// Recognised fragments that stand on one text line next to each other, such as the quantity badge
// and the P&L of one position label. Never empty when built by makeRows.
struct TextRow {
    std::vector<ChartOCRCandidate> fragments;

    bool operator==(const TextRow&) const = default;

    // The fragments' texts, left to right, joined with one space.
    std::string text() const;
    double centerY() const;  // mean of the fragments' centres
    double centerX() const;  // middle of the row's horizontal extent
    double confidence() const;  // mean of the fragments' confidences
    // The first filled-badge role among the fragments, in fragment order.
    std::optional<ChartVisualRole> activeRole() const;
    // The first fragment on a filled position badge.
    const ChartOCRCandidate* badgeFragment() const;
    // The first role any fragment carries.
    std::optional<ChartVisualRole> firstRole() const;
    // Whether a fragment's role is of `kind`, lined or not.
    bool hasRoleOf(ChartVisualKind kind) const;
    // The badge fragment's rectangle, else the bounding rectangle of all fragments.
    ChartNormalizedRect labelRect() const;
    // The first badge rectangle a fragment carries.
    std::optional<ChartNormalizedRect> badgeRect() const;
};

// A position size is never larger than this, nor a fractional one this large: such a number is
// a price.
inline constexpr double largestQuantity = 1'000'000;
inline constexpr double largestFractionalQuantity = 100;

// The fragments' texts, left to right, joined with one space.
std::string joinedText(std::vector<const ChartOCRCandidate*> fragments);

// Groups candidates into text lines (top first) and cuts each line into rows at wide horizontal
// gaps; rows line by line, left to right.
std::vector<TextRow> makeRows(const std::vector<ChartOCRCandidate>& candidates);

// Why a quantity cannot be a position size (not finite, zero, price-like), or absent.
std::optional<ChartRejectionRule> quantityRejection(double magnitude, bool isFractional);

// A whole number as an integer («2», «-3»), anything else with "%g".
std::string formatQuantity(double value);

}  // namespace halvex
