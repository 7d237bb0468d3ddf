#pragma once

// Text rows at chosen places, for the tests of the row readers (header only: not in the library).

#include <optional>
#include <string>
#include <utility>

#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/chart/reading/TextRow.h"

namespace halvex::testing {

// A confident fragment; the role is given as its raw value.
inline ChartOCRCandidate textFragment(const std::string& text, double x, double y, double width = 0.05,
                                      double height = 0.02, std::optional<std::string> role = std::nullopt) {
    return ocrCandidate(text, x, y, width, height, 0.9, std::move(role));
}

// A badge fragment holding the quantity, then the P&L text right beside it.
inline TextRow badgeLabelRow(const std::string& quantity, const std::string& pnl, const std::string& role) {
    TextRow row;
    row.fragments.push_back(textFragment(quantity, 0.60, 0.50, 0.012, 0.022, role));
    row.fragments.back().badgeRect = ChartNormalizedRect{0.598, 0.497, 0.016, 0.028};
    row.fragments.push_back(textFragment(pnl, 0.614, 0.50, 0.07, 0.022));
    return row;
}

}  // namespace halvex::testing
