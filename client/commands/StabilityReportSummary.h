#pragma once

#include <string>

#include "core/chart/stability/WatcherStabilityReport.h"

namespace halvex::client {

// A stability report for a person: each check with PASS, FAIL or "n/a" and its reason, then the
// figures behind them (scans, timings, runs, positions, the commonest rejections) and the notes.
std::string stabilityReportSummary(const WatcherStabilityReport& report);

// Whether every check that applies passed.
bool stabilityChecksPassed(const WatcherStabilityReport& report);

}  // namespace halvex::client
