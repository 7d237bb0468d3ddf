#pragma once

namespace halvex {

// Which platform readers one scan runs: the one platform the watcher has settled on, or both while
// the automatic setting has not yet settled.
enum class ChartPlatformPlan { tradingView, wealthCharts, both };

}  // namespace halvex
