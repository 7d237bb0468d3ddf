#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/CaptureStatus.h"
#include "core/chart/records/ChartWatcherStatus.h"

namespace halvex::client {

// The fields of `record`'s live line, most important first: phase, elapsed time, measured fps, the
// open trade, a stall, the chart watcher's phase, position and hit rate, then segments, retained
// seconds, drops and restarts. A narrow terminal loses fields from the end.
std::vector<std::string> statusLineFields(const CaptureStatus& status, double elapsedSeconds,
                                          const std::optional<std::string>& openTrade,
                                          const std::optional<ChartWatcherStatus>& watcher = std::nullopt);

// Every field, as printed when the line is not redrawn in place.
std::string formatStatusLine(const CaptureStatus& status, double elapsedSeconds, const std::optional<std::string>& openTrade,
                             const std::optional<ChartWatcherStatus>& watcher = std::nullopt);

// The leading fields that fit in `columns` character cells (UTF-8 code points), separated by two
// spaces; a first field wider than that is cut. The last cell stays free, so the cursor never
// wraps to a new line.
std::string fitStatusLine(const std::vector<std::string>& fields, std::size_t columns);

}  // namespace halvex::client
