#pragma once

// Recognised texts at chosen places, for the text layer's tests (header only: not in the library).

#include <optional>
#include <string>
#include <utility>

#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::testing {

// The role a raw value names ("active-long", "wc-stop-unlined", …), which must be one; none for none.
inline std::optional<ChartVisualRole> visualRole(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    return parseChartVisualRole(*raw).value();
}

// A candidate with its box normalised to the frame, origin at the bottom left; the role is given as
// its raw value.
inline ChartOCRCandidate ocrCandidate(const std::string& text, double x, double y, double width, double height,
                                      double confidence, std::optional<std::string> visualRole = std::nullopt) {
    ChartOCRCandidate candidate;
    candidate.text = text;
    candidate.confidence = confidence;
    candidate.x = x;
    candidate.y = y;
    candidate.width = width;
    candidate.height = height;
    candidate.visualRole = testing::visualRole(visualRole);
    return candidate;
}

}  // namespace halvex::testing
