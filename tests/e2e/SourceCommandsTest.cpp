/*
 * End-to-end tests of the helper's source commands over standard streams. The fixture starts a
 * 1280×720 Xvfb and launches the helper on it. It sends one listSources before painting a 640×360
 * green window with a TradingView class and instance name, then keeps that window's X id as a
 * decimal string. request writes one JSON line and parses the next line of output. The tests check
 * the exact listing, thumbnails decoded back to pixels, the exact refusals for bad payloads, a
 * window closed after listing, and the answers when no display is given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/imaging/JPEGCodec.h"
#include "core/support/Base64.h"
#include "core/support/x11/X11PaintedWindow.h"
#include "tests/support/HelperLauncher.h"
#include "tests/support/XvfbServer.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;

class SourceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here aborts SetUp, but TearDown still runs; it checks helper, so a
        // failure before launch does not dereference null.
        ASSERT_TRUE(xvfb.running());
        helper = launchHelper({}, {{"DISPLAY", xvfb.display()}});
        // The first listing connects the helper (and turns Composite redirection on) before the
        // test draws anything.
        ASSERT_EQ(request(R"({"id":"0","command":"listSources"})")["ok"], true);
        // The title carries leading and trailing spaces, and the listing test expects them
        // trimmed. The single colour 0x00FF00 is the fill that the thumbnail test samples at the
        // centre.
        chart = x11::X11PaintedWindow::create(
            xvfb.display(), {.x = 10, .y = 20, .width = 640, .height = 360, .title = "  ES1! 5432.25 \u25B2 +0.45% ",
                             .instanceName = "tradingview", .className = "TradingView",
                             .processId = static_cast<std::uint32_t>(::getpid()), .colours = {0x00FF00}});
        ASSERT_TRUE(chart);
        id = std::to_string(chart->id());
    }
    void TearDown() override {
        if (!helper) return;
        // The helper must exit with status 0 within 10 s once its input closes.
        helper->closeStdin();
        EXPECT_EQ(helper->wait(10s), 0);
    }
    nlohmann::json request(const std::string& line) {
        helper->writeStdin(line + "\n");
        const auto answer = helper->readStdoutLine(20s);
        // When no line arrives within 20 s, this returns null JSON instead of parsing nothing, so
        // the caller's comparisons fail rather than throw.
        if (!answer) return {};
        return nlohmann::json::parse(*answer);
    }
    nlohmann::json thumbnail(const std::string& payload) {
        // The payload is spliced in as raw text, so each caller must pass a complete JSON value.
        return request(R"({"id":"t","command":"sourceThumbnail","payload":)" + payload + "}");
    }

    testing::XvfbServer xvfb{1280, 720};
    std::unique_ptr<testing::ChildProcess> helper;
    std::unique_ptr<x11::X11PaintedWindow> chart;
    std::string id;
};

TEST_F(SourceCommands, ListSourcesAnswersTheSortedListing) {
    // The extra payload member is ignored.
    const auto answer = request(R"({"id":"1","command":"listSources","payload":{"ignored":true}})");
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    const auto& result = answer["result"];
    EXPECT_EQ(result["discovery"], "screencapturekit");
    EXPECT_EQ(result["screenPermission"], true);
    EXPECT_FALSE(result.contains("warning"));
    // Exactly two sources come back: the Xvfb screen first, then the painted window.
    ASSERT_EQ(result["sources"].size(), 2u);
    const auto& screen = result["sources"][0];
    EXPECT_EQ(screen["type"], "screen");
    EXPECT_EQ(screen["width"], 1280);
    EXPECT_EQ(screen["appName"], "System");
    const auto& window = result["sources"][1];
    // The whole entry is compared, so any added or missing member fails. Position and size come
    // straight from the create options, and displayId must equal the screen's nativeId.
    EXPECT_EQ(window, (nlohmann::json{{"id", "window:" + id},
                                      {"type", "window"},
                                      {"name", "ES1! 5432.25 \u25B2 +0.45%"},
                                      {"appName", "TradingView"},
                                      {"bundleId", "com.tradingview.tradingviewapp.desktop"},
                                      {"nativeId", chart->id()},
                                      {"x", 10},
                                      {"y", 20},
                                      {"width", 640},
                                      {"height", 360},
                                      {"displayId", screen["nativeId"]},
                                      {"isCapturable", true},
                                      {"isOnScreen", true},
                                      {"isActive", false},
                                      {"discovery", "screencapturekit"}}));
}

TEST_F(SourceCommands, SourceThumbnailAnswersADecodableJPEGOfTheWindow) {
    struct Case {
        std::string payload;
        std::string sourceId;
        int width;
        int height;
    };
    // Case 1 has no maxWidth, and the 640×360 window comes back as 480×270. In case 2, a maxWidth
    // of 63.5 is accepted and gives 64×64. In case 3, an upper-case sourceType and an id already
    // prefixed "window:" are accepted; the returned sourceId joins them as "WINDOW:window:<id>",
    // and 320 wide keeps 16:9 at 180 high.
    const Case cases[] = {
        {R"({"sourceType":"window","sourceId":")" + id + R"("})", "window:" + id, 480, 270},
        {R"({"sourceType":"window","sourceId":")" + id + R"(","maxWidth":63.5})", "window:" + id, 64, 64},
        {R"({"sourceType":"WINDOW","sourceId":"window:)" + id + R"(","maxWidth":320})", "WINDOW:window:" + id, 320, 180},
    };
    for (const auto& c : cases) {
        const auto answer = thumbnail(c.payload);
        ASSERT_EQ(answer["ok"], true) << answer.dump();
        EXPECT_EQ(answer["result"]["sourceId"], c.sourceId);
        const auto jpeg = halvexBase64Decoded(answer["result"]["jpegBase64"].get<std::string>());
        ASSERT_TRUE(jpeg) << c.payload;
        const auto image = JPEGCodec::decode(*jpeg);
        ASSERT_TRUE(image) << c.payload;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // Each decoded pixel takes 4 bytes, so the centre pixel is at row height/2, byte
        // (width/2)·4. The ±16 tolerance absorbs JPEG error on the green fill.
        const std::uint8_t* middle = image->row(c.height / 2) + c.width / 2 * 4;
        EXPECT_NEAR(middle[1], 255, 16) << c.payload;
        EXPECT_NEAR(middle[2], 0, 16) << c.payload;
    }
}

TEST_F(SourceCommands, SourceThumbnailRefusesBadPayloadsWithTheProtocolsMessages) {
    // The refusals are checked field by field. In the 5000 case with id window:abc, the maxWidth
    // message wins over the unknown source, so the payload is validated before any lookup. A
    // maxWidth of 63.4 is refused while 63.5 above passes, and a numeric string is not a number.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"sourceId":"1"})", "Invalid payload: sourceType must be a non-empty string."},
        {R"({"sourceType":"","sourceId":"1"})", "Invalid payload: sourceType must be a non-empty string."},
        {R"({"sourceType":"window"})", "Invalid payload: sourceId must be a non-empty string."},
        {R"({"sourceType":"window","sourceId":")" + id + R"(","maxWidth":1920.5})",
         "Invalid payload: maxWidth must be between 64 and 1920."},
        {R"({"sourceType":"window","sourceId":")" + id + R"(","maxWidth":63.4})",
         "Invalid payload: maxWidth must be between 64 and 1920."},
        {R"({"sourceType":"window","sourceId":")" + id + R"(","maxWidth":"480"})",
         "Invalid payload: maxWidth must be a finite number."},
        {R"({"sourceType":"tab","sourceId":")" + id + R"("})", "Invalid payload: sourceType must be 'window' or 'screen'."},
        {R"({"sourceType":"window","sourceId":"window:abc","maxWidth":5000})",
         "Invalid payload: maxWidth must be between 64 and 1920."},
        {R"({"sourceType":"window","sourceId":"window:abc"})",
         "Capture source window:abc is no longer available. Refresh the source list and try again."},
        {R"({"sourceType":"window","sourceId":"77777"})",
         "Capture source 77777 is no longer available. Refresh the source list and try again."},
    };
    for (const auto& [payload, message] : cases) {
        const auto answer = thumbnail(payload);
        // The whole response object is compared, so an answer carrying extra members fails too.
        EXPECT_EQ(answer, (nlohmann::json{{"id", "t"}, {"ok", false}, {"error", message}, {"type", "response"}})) << payload;
    }
    // A window closed after listing is gone, not a crash.
    chart.reset();
    // The id is still the one from SetUp, now of a destroyed window. The ping after it shows the
    // helper still answers.
    EXPECT_EQ(thumbnail(R"({"sourceType":"window","sourceId":")" + id + R"("})")["error"],
              "Capture source " + id + " is no longer available. Refresh the source list and try again.");
    EXPECT_EQ(request(R"({"id":"p","command":"ping"})")["ok"], true);
}

TEST(SourceCommandsWithoutDisplay, ListingFailsWithTheCouldNotEnumerateError) {
    // The helper is launched without the DISPLAY entry that the fixture passes.
    auto helper = launchHelper({});
    // Both requests are written at once, and their answers are read back in order.
    helper->writeStdin("{\"id\":\"1\",\"command\":\"listSources\"}\n"
                       "{\"id\":\"2\",\"command\":\"sourceThumbnail\",\"payload\":{\"sourceType\":\"screen\",\"sourceId\":\"1\"}}\n");
    // value_or("{}") turns a missing line into an empty object, so the expectations fail instead
    // of parse throwing.
    const auto listing = nlohmann::json::parse(helper->readStdoutLine(10s).value_or("{}"));
    EXPECT_EQ(listing["ok"], false);
    EXPECT_THAT(listing["error"].get<std::string>(),
                ::testing::StartsWith("Capture source ScreenCaptureKit could not enumerate sources and CoreGraphics "
                                      "returned nothing. Screen Recording is denied for "));
    const auto preview = nlohmann::json::parse(helper->readStdoutLine(10s).value_or("{}"));
    EXPECT_EQ(preview["error"], "No X display is set.");
    helper->closeStdin();
    EXPECT_EQ(helper->wait(10s), 0);
}

}  // namespace
}  // namespace halvex
