/*
 * Tests that folding a trader's sequence of sizes yields each kind with the size before it and the
 * matching automatic trade steps, and that a formatted line shows time, kind, signed size, P&L
 * with its unit and symbol. The time zone is set to UTC so the clock in the expected line does not
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/commands/WatchedPosition.h"

namespace halvex::client {
namespace {

ChartPositionEvent at(double position) {
    ChartPositionEvent event;
    event.position = position;
    event.symbol = "ESZ4";
    return event;
}

TEST(WatchedPosition, DerivesEachKindFromTheSizeBeforeAndSaysWhatAutomaticTradesDo) {
    using K = ChartPositionTransitionKind;
    // The lifecycle a trader plays: open, add, reduce, reverse, add, reduce, close.
    const std::tuple<double, K, AutoTradeSteps> steps[] = {
        {2, K::entry, {false, true}},   {3, K::add, {}},        {1, K::partialExit, {}},
        {-2, K::reversal, {true, true}}, {-4, K::add, {}},       {-3, K::partialExit, {}},
        {0, K::close, {true, false}},
    };
    WatchedPosition watched;
    double before = 0;
    // Each step checks the kind, the size before it and what automatic marking does; `before`
    // follows the sizes so the previous position is checked too.
    for (const auto& [size, kind, trades] : steps) {
        const PositionChange change = watched.fold(at(size));
        EXPECT_EQ(change.kind, kind) << size;
        EXPECT_EQ(change.previousPosition, before);
        EXPECT_EQ(autoTradeSteps(change.kind), trades) << size;
        before = size;
    }
    // After the close the watched position is flat again.
    EXPECT_EQ(watched.position(), 0);
}

TEST(WatchedPosition, ALineShowsTimeKindSignedSizePnLAndSymbol) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ChartPositionEvent event = at(-0.25);
    // The fraction is dropped, so the clock shows whole seconds.
    event.occurredAt = 1'700'000'000.4;  // 22:13:20 UTC
    event.pnl = -12.5;
    event.currency = ChartPnLUnit::usd;
    EXPECT_EQ(formatPositionChange({ChartPositionTransitionKind::reversal, 1, event}),
              "22:13:20  reversal      -0.25  P&L -12.50 USD  ESZ4");
    // substr(8) drops the clock, since this event's time is left at its default; zero prints
    // unsigned and without a P&L part.
    EXPECT_EQ(formatPositionChange({ChartPositionTransitionKind::close, -0.25, at(0)}).substr(8),
              "  close             0  ESZ4");
}

}  // namespace
}  // namespace halvex::client
