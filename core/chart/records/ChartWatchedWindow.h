#pragma once

#include <string>

namespace halvex {

// The window a chart watcher watches, as far as the watcher cares: what its status names and the
// title some platforms read the symbol from.
struct ChartWatchedWindow {
    std::string sourceId;
    std::string appName;
    std::string title;

    bool operator==(const ChartWatchedWindow&) const = default;
};

}  // namespace halvex
