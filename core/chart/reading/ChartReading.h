#pragma once

#include <vector>

#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex {

// What a platform reader made of one frame: its classification and the texts behind it, in
// whole-frame coordinates.
struct ChartReading {
    ChartClassification classification;
    std::vector<ChartOCRCandidate> candidates;

    bool operator==(const ChartReading&) const = default;
};

}  // namespace halvex
