#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::wealthcharts {

// The known contract root of one symbol text: a continuous contract («NQ1!»), a root with a month
// code and year («MESZ4», «/ESH25»; the shortest root that lets the rest match), a bare root
// («ZN»), or a root and a spelled month («ES DEC 24»). Absent when the root is not in the table.
std::optional<std::string> futuresRoot(const std::string& symbol);

// The futures symbols in a text, in order and once each: spaced phrases («MNQ DEC24») first, then
// single words («MNQ»), leaving out chart words and the watermark.
std::vector<std::string> symbols(const std::string& text);

// The symbol of one pane: the first symbol of a legend text (top left of the pane) that the window
// title also names or that occurs in at least two recognised texts; else the title's first symbol.
std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                      const std::optional<std::string>& windowTitle);

}  // namespace halvex::wealthcharts
