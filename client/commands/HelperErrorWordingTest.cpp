/*
 * A table test that pins wordedForPeople's output for each rewording branch and for the
 * pass-through case, comparing both the text and the usage-error flag.
 */
#include "client/commands/HelperErrorWording.h"

#include <gtest/gtest.h>

namespace halvex::client {
namespace {

TEST(HelperErrorWording, TheHelpersTextsInTheCommandLinesTerms) {
    // A source-gone text whose middle holds a missing-display error; its case checks that the
    // display wording wins over the source-gone wording.
    const std::string unlisted =
        "Capture source ScreenCaptureKit could not enumerate sources and CoreGraphics returned nothing. Screen "
        "Recording is denied for no-bundle-id (/usr/bin). Underlying error: X11 5: No X display is set. | "
        "recovery=Set DISPLAY to the X display to capture. is no longer available. Refresh the source list and try "
        "again.";
    struct Case {
        std::string helper;
        PeopleMessage shown;
    };
    const Case cases[] = {
        {unlisted,
         {"There is no X display to record: DISPLAY is not set. Run halvexctl in your desktop session or set DISPLAY "
          "(for example DISPLAY=:0); `halvexctl demo` starts a virtual display of its own.",
          false}},
        {"Capture source … Underlying error: X11 1: The X server connection failed or was closed. | display=:99 is no "
         "longer available. Refresh the source list and try again.",
         {"Cannot reach the X display :99: no X server answers there, or this user may not use it (see XAUTHORITY "
          "and xhost).",
          false}},
        {"Capture source 999 is no longer available. Refresh the source list and try again.",
         {"There is no source 999 to record (a window may have closed); `halvexctl sources` lists the windows and "
          "displays that can be recorded.",
          true}},
        {"Invalid payload: fps must be between 1 and 60.", {"--fps must be between 1 and 60.", true}},
        {"Invalid payload: postRollSeconds must be between 0 and 600.", {"--post-roll must be between 0 and 600.", true}},
        {"Invalid payload: chartPlatform must be \"auto\", \"tradingview\" or \"wealthcharts\", not \"x\".",
         {"--platform must be \"auto\", \"tradingview\" or \"wealthcharts\", not \"x\".", true}},
        {"Invalid payload: outputDirectory must be a non-empty string.",
         {"outputDirectory must be a non-empty string.", true}},
        {"A capture session is already running.", {"A capture session is already running.", false}},
    };
    // Every case passes ":99" as the display, so the ":99" expected in the second case comes from
    // this argument, not from the "display=:99" inside the helper text.
    for (const Case& c : cases) EXPECT_EQ(wordedForPeople(c.helper, std::string(":99")), c.shown) << c.helper;
}

}  // namespace
}  // namespace halvex::client
