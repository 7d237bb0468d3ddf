#pragma once

#include <string>

#include "core/chart/records/ChartPositionEvent.h"
#include "core/chart/records/ChartPositionTransition.h"

namespace halvex::client {

// A confirmed position change as the client shows it: the helper reports only the new size, so the
// kind follows from the size before.
struct PositionChange {
    ChartPositionTransitionKind kind = ChartPositionTransitionKind::entry;
    double previousPosition = 0;
    ChartPositionEvent event;

    bool operator==(const PositionChange&) const = default;
};

// What marking trades from position events does for one change: an entry marks a trade, a close
// ends it, a reversal ends one position's trade and marks the next; adds and partial exits belong to
// the trade already open.
struct AutoTradeSteps {
    bool endOpenTrade = false;
    bool markTrade = false;

    bool operator==(const AutoTradeSteps&) const = default;
};

// The position the watcher last confirmed, folded from its events.
class WatchedPosition {
public:
    PositionChange fold(const ChartPositionEvent& event);
    double position() const { return position_; }

private:
    double position_ = 0;
};

AutoTradeSteps autoTradeSteps(ChartPositionTransitionKind kind);

// One line per change: local time, kind, signed size, P&L with its unit, symbol.
// "14:03:22  entry         +2  P&L +12.50 USD  ESZ4"
std::string formatPositionChange(const PositionChange& change);

}  // namespace halvex::client
