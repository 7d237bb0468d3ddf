/*
 * Tracks the position the chart watcher last confirmed, classifies each new event against it, maps
 * a change's kind to what automatic trade marking does, and formats a change as one line. `fold`
 * needs events in the order they happened, because each classification uses the position left by
 * the previous call; a new `WatchedPosition` starts flat at 0, so its first nonzero event is an
 * entry.
 */
#include "client/commands/WatchedPosition.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace halvex::client {

PositionChange WatchedPosition::fold(const ChartPositionEvent& event) {
    // The kind and the previous size are taken from `position_` before it is overwritten with the
    // event's size.
    PositionChange change{transitionKind(position_, event.position), position_, event};
    position_ = event.position;
    return change;
}

AutoTradeSteps autoTradeSteps(ChartPositionTransitionKind kind) {
    switch (kind) {
        case ChartPositionTransitionKind::entry:
            return {false, true};
        case ChartPositionTransitionKind::close:
            return {true, false};
        case ChartPositionTransitionKind::reversal:
            return {true, true};
        case ChartPositionTransitionKind::add:
        case ChartPositionTransitionKind::partialExit:
            break;
    }
    // Adds, partial exits and any other kind leave both steps false, so the open trade continues
    // unchanged.
    return {};
}

namespace {

std::string localClock(double epochSeconds) {
    const auto seconds = static_cast<std::time_t>(std::floor(epochSeconds));
    std::tm parts{};
    // When the local time cannot be worked out the clock shows dashes instead of throwing.
    if (!::localtime_r(&seconds, &parts)) return "--:--:--";
    return fmt::format("{:02}:{:02}:{:02}", parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Sizes keep the decimals they were read with (0.25 BTC), without trailing zeros.
std::string signedSize(double size) {
    // Zero is handled first so a flat position prints "0" rather than "+0".
    if (size == 0) return "0";
    // Six decimals, then trailing zeros and a bare point are trimmed: -0.25 becomes "-0.250000"
    // and then "-0.25"; 2 becomes "+2.000000", "+2." and then "+2".
    std::string text = fmt::format("{:+.6f}", size);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::string formatPositionChange(const PositionChange& change) {
    const ChartPositionEvent& event = change.event;
    // The kind is padded to 12 columns and the size right-aligned in 6, so sizes line up across
    // lines.
    std::string line = fmt::format("{}  {:<12} {:>6}", localClock(event.occurredAt), rawValue(change.kind),
                                   signedSize(event.position));
    if (event.pnl) {
        line += fmt::format("  P&L {:+.2f}", *event.pnl);
        // The currency is printed only together with a P&L.
        if (event.currency) line += " " + rawValue(*event.currency);
    }
    line += "  " + event.symbol;
    return line;
}

}  // namespace halvex::client
