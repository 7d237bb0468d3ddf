/*
 * Drives LiveStatusPrinter through a fake screen whose width and clock the tests set by hand. The
 * tests check the exact bytes written in terminal mode and in plain mode.
 */
#include "client/commands/LiveStatusPrinter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace halvex::client {
namespace {

using namespace std::chrono_literals;

// A string stream with an adjustable width and a manual clock; the printer reads both through
// lambdas, so a change made between calls is seen by the next status call.
struct Screen {
    std::ostringstream out;
    std::size_t columns = 80;
    std::chrono::steady_clock::time_point now{};
    LiveStatusPrinter printer{out, [this] { return columns; }, [this] { return now; }};

    // Returns what was written since the last take and empties the stream, so each expectation
    // sees only the latest output.
    std::string take() {
        auto text = out.str();
        out.str("");
        return text;
    }
};

TEST(LiveStatusPrinting, OnATerminalRedrawsAtMostOnceASecondAndComesBackAfterANotice) {
    Screen screen;
    // Moves the clock off the zero time point, which the printer treats as "never printed".
    screen.now += 10s;
    screen.printer.status({"buffering", "00:00:01", "29.0 fps"}, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "\r\033[Kbuffering  00:00:01  29.0 fps");
    screen.now += 500ms;
    screen.printer.status({"buffering", "00:00:01", "30.0 fps"}, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "");  // too soon
    screen.now += 500ms;
    screen.printer.status({"buffering", "00:00:02", "30.0 fps"}, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "\r\033[Kbuffering  00:00:02  30.0 fps");
    screen.now += 3s;
    screen.printer.status({"buffering", "00:00:02", "30.0 fps"}, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "");  // nothing changed

    screen.printer.notice("marked trade \"T1\"");
    EXPECT_EQ(screen.take(), "\r\033[Kmarked trade \"T1\"\n");
    // Less than a second has passed since the last redraw, yet the line comes back at once because
    // the notice cleared it.
    screen.printer.status({"in-trade", "00:00:02", "30.0 fps"}, CapturePhase::inTrade);
    EXPECT_EQ(screen.take(), "\r\033[Kin-trade  00:00:02  30.0 fps");

    screen.columns = 20;  // the window was narrowed
    screen.now += 1s;
    screen.printer.status({"in-trade", "00:00:03", "30.0 fps"}, CapturePhase::inTrade);
    // At 20 columns the fps field no longer fits: "in-trade  00:00:03" is 18 characters, and
    // adding "  30.0 fps" would make 28.
    EXPECT_EQ(screen.take(), "\r\033[Kin-trade  00:00:03");
    screen.printer.finish();
    EXPECT_EQ(screen.take(), "\n");
}

TEST(LiveStatusPrinting, ElsewherePrintsWholeLinesEveryFiveSecondsAndOnPhaseChanges) {
    Screen screen;
    screen.columns = 0;
    screen.now += 10s;
    const std::vector<std::string> fields{"buffering", "00:00:01", "30.0 fps", "1 segments"};
    screen.printer.status(fields, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "buffering  00:00:01  30.0 fps  1 segments\n");
    screen.now += 2s;
    screen.printer.status(fields, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "");
    // With 2 s plus 3 s, five seconds have now passed since the last line, so the unchanged fields
    // print again.
    screen.now += 3s;
    screen.printer.status(fields, CapturePhase::buffering);
    EXPECT_EQ(screen.take(), "buffering  00:00:01  30.0 fps  1 segments\n");
    screen.now += 1s;
    // Only one second has passed, but the phase changed, so the line prints.
    screen.printer.status({"in-trade"}, CapturePhase::inTrade);
    EXPECT_EQ(screen.take(), "in-trade\n");
    screen.printer.notice("marked");
    EXPECT_EQ(screen.take(), "marked\n");
    // In plain mode no live line was ever shown, so finish writes nothing.
    screen.printer.finish();
    EXPECT_EQ(screen.take(), "");
}

}  // namespace
}  // namespace halvex::client
