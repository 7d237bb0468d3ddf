/*
 * Tests the exact status line text: fields in order with and without a stall and a chart watcher,
 * then fitting the same fields to a range of terminal widths and widths counted in code points.
 */
#include "client/commands/StatusLine.h"

#include <gtest/gtest.h>

namespace halvex::client {
namespace {

CaptureStatus inTrade() {
    CaptureStatus status;
    status.phase = CapturePhase::inTrade;
    status.measuredFps = 29.97;
    status.segmentCount = 12;
    status.retainedSeconds = 11.5;
    status.framesDropped = 3;
    status.restartCount = 1;
    return status;
}

TEST(StatusLineFormatting, ShowsTheTradeBeforeTheCounters) {
    // 3725.4 s prints as 01:02:05 and 29.97 fps rounds to 30.0; with no watcher there is no chart
    // field.
    EXPECT_EQ(formatStatusLine(inTrade(), 3725.4, std::string("trade-20261213-101500-1")),
              "in-trade   01:02:05   30.0 fps  trade trade-20261213-101500-1  12 segments  11.5 s retained  "
              "3 dropped  1 restarts");
    ChartWatcherStatus watcher;
    watcher.phase = "watching";
    watcher.currentPosition = -2;
    watcher.scansCompleted = 40;
    watcher.positiveScans = 38;
    auto stalled = inTrade();
    stalled.stalled = true;
    // The stall comes before the chart field, and with no OCR errors the chart field has no
    // "failed" part.
    EXPECT_EQ(formatStatusLine(stalled, 5, std::nullopt, watcher),
              "in-trade   00:00:05   30.0 fps  STALLED  chart watching -2, 38 of 40 scans hit  12 segments  "
              "11.5 s retained  3 dropped  1 restarts");
}

// A narrower terminal drops whole fields from the end and never fills the last column.
TEST(StatusLineFormatting, FitsTheTerminalWidthByDroppingFieldsFromTheEnd) {
    // The fields are built once and fitted to every width below.
    const auto fields = statusLineFields(inTrade(), 83, std::string("trade-20261213-101500-1"));
    struct Case {
        std::size_t columns;
        std::string line;
    };
    const Case cases[] = {
        {160, formatStatusLine(inTrade(), 83, std::string("trade-20261213-101500-1"))},
        {80, "in-trade   00:01:23   30.0 fps  trade trade-20261213-101500-1  12 segments"},
        {40, "in-trade   00:01:23   30.0 fps"},
        {12, "in-trade"},
        {5, "in-t"},
        {0, ""},
    };
    for (const auto& item : cases) {
        const auto line = fitStatusLine(fields, item.columns);
        EXPECT_EQ(line, item.line) << item.columns << " columns";
        // Only ASCII appears here, so bytes equal cells and every line is shorter than the width,
        // or empty at zero columns.
        EXPECT_LT(line.size(), std::max<std::size_t>(item.columns, 1)) << item.columns << " columns";
    }
    // Widths count characters, not bytes.
    EXPECT_EQ(fitStatusLine({"\u00e9t\u00e9", "x"}, 7), "\u00e9t\u00e9  x");
    EXPECT_EQ(fitStatusLine({"\u00e9t\u00e9", "x"}, 6), "\u00e9t\u00e9");
}

}  // namespace
}  // namespace halvex::client
