/*
 * Tests the source catalog against a fake platform: each test sets the fake's fields before
 * calling, and the fake's last* fields record what the catalog asked for. Sizing and id parsing
 * are checked as tables of cases. Listing tests cover filtering, naming, display assignment,
 * ordering and the metadata fallback. Resolving and thumbnail tests cover the accepted id forms,
 * scaling, exclusions and the exact error texts, and the last test round-trips the JSON records.
 */
#include <gtest/gtest.h>

#include "core/sources/FakeSourcePlatform.h"
#include "tests/support/FailureMessage.h"

#include <functional>

#include "core/sources/SourceCatalog.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

// Builds an on-screen window owned by an application; the default pid 100 matches the frontmost
// process set in the listing test, so such windows count as active there.
ShareableWindow makeWindow(std::uint32_t id, const std::string& title, SourceRect frame, const std::string& bundleId = "",
                           const std::string& appName = "App", std::optional<std::int32_t> pid = 100) {
    ShareableWindow window;
    window.windowId = id;
    window.title = title;
    window.frame = frame;
    window.isOnScreen = true;
    window.owner = ShareableApplication{bundleId, appName, pid};
    return window;
}

// Fills the pixel width and height from the frame, giving one pixel per point.
ShareableDisplay makeDisplay(std::uint32_t id, SourceRect frame, std::optional<std::string> name = std::nullopt) {
    return {id, frame, static_cast<std::int64_t>(frame.width), static_cast<std::int64_t>(frame.height), name};
}

using testing::messageOf;

// platform is declared before catalog so it is built first; both share one fake, so fields set
// later in a test body still reach the catalog.
class CatalogFixture : public ::testing::Test {
protected:
    std::shared_ptr<FakeSourcePlatform> platform = std::make_shared<FakeSourcePlatform>();
    SourceCatalog catalog{platform};
};

// Worked cases: 5120x2880 has its longer side cut to 3840 (scale 0.75), giving 3840x2160;
// 3840x3840 meets the side limit but not the area, so it drops to 3072x3072; 7681x3 scales to 3840
// and its height is raised to the minimum 2; 1001x501 rounds each side down to even; zero or
// negative input becomes 2x2.
TEST(SourceCatalogSizes, FittedDimensionsKeepTheLimits) {
    const struct {
        std::int64_t width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {3024, 1964, 3024, 1964}, {5120, 2880, 3840, 2160}, {3840, 3840, 3072, 3072}, {1, 1, 2, 2},
        {0, -5, 2, 2},            {7681, 3, 3840, 2},       {1001, 501, 1000, 500},  {1920, 1080, 1920, 1080},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SourceCatalog::fittedDimensions(c.width, c.height), std::make_pair(c.expectedWidth, c.expectedHeight))
            << c.width << "x" << c.height;
    }
}

// The width is the smaller of the request and the capture width and the height keeps the ratio,
// then both are made even and at least 64: 320 * 1964 / 3024 is about 207.8, giving 208; a request
// of 10 lifts both sides to 64; 200x100 is not enlarged for 480; 1000x130 at 480 gives 62.4,
// raised to 64.
TEST(SourceCatalogSizes, ThumbnailSizeFollowsTheRequestedWidth) {
    const struct {
        std::int64_t width, height, maxWidth, expectedWidth, expectedHeight;
    } cases[] = {
        {3024, 1964, 320, 320, 208}, {3024, 1964, 10, 64, 64},   {3024, 1964, 480, 480, 312},
        {200, 100, 480, 200, 100},   {1000, 130, 480, 480, 64},  {101, 201, 1920, 100, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SourceCatalog::thumbnailDimensions(c.width, c.height, c.maxWidth),
                  std::make_pair(c.expectedWidth, c.expectedHeight))
            << c.width << "x" << c.height << " at " << c.maxWidth;
    }
}

// Leading zeros are allowed and the 32-bit maximum passes while one more overflows; signs, spaces,
// trailing letters, exponents and ids with no digits after the last colon are refused.
TEST(SourceCatalogSizes, NumericSourceIDsTakeTheLastNonEmptyPart) {
    EXPECT_EQ(SourceCatalog::numericSourceId("window:123"), 123u);
    EXPECT_EQ(SourceCatalog::numericSourceId("123"), 123u);
    EXPECT_EQ(SourceCatalog::numericSourceId("x:123"), 123u);
    EXPECT_EQ(SourceCatalog::numericSourceId("window:123::"), 123u);
    EXPECT_EQ(SourceCatalog::numericSourceId("00000000004294967295"), 4294967295u);
    for (const char* bad : {"", ":", "window:", "window:abc", "window:-1", "4294967296", "12a", "window: 12", "1e3",
                            "99999999999999999999999"}) {
        EXPECT_EQ(SourceCatalog::numericSourceId(bad), std::nullopt) << bad;
    }
}

TEST_F(CatalogFixture, ListsDisplaysAndOrdinaryWindowsSorted) {
    platform->onScreenContent.displays = {makeDisplay(7, {0, 0, 1000, 800}, "Left"),
                                          makeDisplay(8, {1000, 0, 1000, 800})};
    // Dropped from the listing: the system chrome bundle, the window at layer 20, the one 119 wide
    // (120 passes), the product's own bundle and the "electron" bundle.
    auto chrome = makeWindow(20, "Dock", {0, 0, 500, 500}, "com.apple.dock");
    auto panel = makeWindow(21, "Panel", {0, 0, 500, 500});
    panel.layer = 20;
    // An owner-less window with an empty title is still listed, named "Application Window".
    auto unowned = makeWindow(22, "", {0, 0, 300, 300});
    unowned.owner.reset();
    platform->onScreenContent.windows = {
        makeWindow(10, "zeta", {0, 0, 120, 120}),
        makeWindow(11, "narrow", {0, 0, 119, 500}),
        makeWindow(12, "   ", {0, 0, 400, 300}, "", "Editor"),
        makeWindow(13, "Chart", {1, 2, 400.5, 300.4}, "com.tradingview.tradingviewapp.desktop", "TradingView"),
        makeWindow(14, "Alpha", {900, 0, 300, 100 + 200}),  // centre at x 1050: the right display
        makeWindow(15, "beta", {-500, 900, 600, 200}),      // centre off every display: most overlap
        makeWindow(16, "own", {0, 0, 500, 500}, "com.halvex.desktop"),
        makeWindow(17, "electron", {0, 0, 500, 500}, "com.github.Electron"),
        chrome, panel, unowned,
    };
    // Pid 100 matches every window built with the default owner, so those rows are active.
    platform->frontmost = 100;
    const auto listing = catalog.listSources();
    EXPECT_EQ(listing.discovery, "screencapturekit");
    EXPECT_FALSE(listing.warning);
    std::vector<std::string> ids;
    for (const auto& row : listing.sources) ids.push_back(row.id + " " + row.name);
    // Screens first, the chart window's bundle next, then names ignoring case; a blank title
    // becomes the owner's app name plus " Window", and the unnamed second display is "Screen 2".
    EXPECT_EQ(ids, (std::vector<std::string>{"screen:7 Left", "screen:8 Screen 2", "window:13 Chart", "window:14 Alpha",
                                             "window:22 Application Window", "window:15 beta", "window:12 Editor Window",
                                             "window:10 zeta"}));
    const auto& chart = listing.sources[2];
    // The 400.5 x 300.4 frame rounds to 401 x 300, and its centre (201.25, 152.2) lies on display
    // 7.
    EXPECT_EQ(chart.width, 401);
    EXPECT_EQ(chart.height, 300);
    EXPECT_EQ(chart.displayId, 7u);
    EXPECT_TRUE(chart.isActive);
    EXPECT_EQ(listing.sources[3].displayId, 8u);
    // The beta window's y range, 900 to 1100, lies outside both displays' 0 to 800, and display 7
    // is expected.
    EXPECT_EQ(listing.sources[5].displayId, 7u);
    EXPECT_FALSE(listing.sources[4].isActive);  // no owner process, while the frontmost one is known
    // Listing asks for on-screen windows only and leaves desktop windows out; resolving asks for
    // neither.
    EXPECT_EQ(platform->lastExcludeDesktopWindows, true);
    EXPECT_EQ(platform->lastOnScreenWindowsOnly, true);
}

TEST_F(CatalogFixture, FallsBackToMetadataWhenPixelsCannotBeRead) {
    // A content error together with a denied preflight sends the listing to window metadata.
    platform->contentError = std::make_exception_ptr(PlatformError("X11", 10, "refused"));
    platform->preflight = false;
    WindowMetadata metadata;
    // The 1600x1200 pixel size differs from the 800x600 frame; the screen row reports the pixel
    // width.
    metadata.displays = std::vector<MetadataDisplay>{{5, {0, 0, 800, 600}, 1600, 1200, std::nullopt}};
    // Kept: 30 (layer 0, title trimmed) and 31 (layer, pid and title all unknown). Dropped: 32 at
    // layer 3, 33 with an empty owner name, 34 owned by the product's own bundle.
    metadata.windows = {
        {0, 30u, std::string("proc"), SourceRect{10, 10, 300, 200}, 42, std::string(" Notes ")},
        {std::nullopt, 31u, std::string("proc"), SourceRect{10, 10, 300, 200}, std::nullopt, std::nullopt},
        {3, 32u, std::string("proc"), SourceRect{10, 10, 300, 200}, 42, std::string("floating")},
        {0, 33u, std::string(""), SourceRect{10, 10, 300, 200}, 42, std::string("nameless owner")},
        {0, 34u, std::string("halvex"), SourceRect{10, 10, 300, 200}, 43, std::string("own")},
    };
    platform->metadata = metadata;
    // Owner pids are looked up here to fill the app name and bundle id of metadata rows.
    platform->applications[42] = {"org.example.notes", "Notes App", 42};
    platform->applications[43] = {"com.halvex.desktop", "Halvex", 43};
    const auto listing = catalog.listSources();
    EXPECT_EQ(listing.discovery, "coregraphics-fallback");
    ASSERT_EQ(listing.sources.size(), 3u);
    EXPECT_EQ(listing.sources[0].id, "screen:5");
    EXPECT_EQ(listing.sources[0].width, 1600);
    EXPECT_FALSE(listing.sources[0].isCapturable);
    EXPECT_EQ(listing.sources[0].discovery, "coregraphics");
    EXPECT_EQ(listing.sources[1].name, "Notes");
    EXPECT_EQ(listing.sources[1].appName, "Notes App");
    EXPECT_EQ(listing.sources[1].bundleId, "org.example.notes");
    EXPECT_EQ(listing.sources[1].displayId, std::nullopt);
    // With the frontmost process unknown, a row whose owner pid is known is inactive.
    EXPECT_FALSE(listing.sources[1].isActive);
    EXPECT_EQ(listing.sources[2].name, "proc Window");
    EXPECT_TRUE(listing.sources[2].isActive);  // owner and frontmost both unknown
    const std::string identity = SourceCatalog::processIdentityDescription();
    // The warning embeds the process identity and the platform error as "domain code: message".
    EXPECT_EQ(listing.warning, "ScreenCaptureKit could not list sources for " + identity +
                                   ": X11 10: refused. These rows come from CoreGraphics window metadata and cannot be "
                                   "captured until Screen Recording is granted to Halvex Capture.");
}

TEST_F(CatalogFixture, NothingListedAnywhereIsSourceNotFound) {
    // With preflight granted and neither content nor metadata, the thrown error wraps an inner
    // sourceNotFound message; the test pins the whole text.
    platform->preflight = true;
    const auto message = messageOf([&] { catalog.listSources(); });
    EXPECT_EQ(message, "Capture source ScreenCaptureKit could not enumerate sources and CoreGraphics returned nothing. "
                       "Screen Recording is granted for " +
                           SourceCatalog::processIdentityDescription() +
                           ". Underlying error: HalvexNativeError 1: Capture source ScreenCaptureKit returned no "
                           "shareable windows or displays. Screen Recording reports granted for " +
                           SourceCatalog::processIdentityDescription() +
                           ". is no longer available. Refresh the source list and try again. is no longer available. "
                           "Refresh the source list and try again.");
}

TEST_F(CatalogFixture, ResolvesWindowsAndDisplaysByTypeAndNumber) {
    ShareableContent all;
    all.displays = {makeDisplay(1, {0, 0, 5120, 2880}, "Wide")};
    all.windows = {makeWindow(123, "Editor", {10, 20, 1512, 982}), makeWindow(9, "own", {0, 0, 500, 500}, "com.halvex.desktop")};
    all.windows[0].layer = 3;  // resolving does not filter by layer
    platform->allContent = all;
    // Types match ignoring case and anything before the last colon is ignored, so all three ids
    // resolve to window 123.
    for (const auto& [type, id] : std::vector<std::pair<std::string, std::string>>{
             {"window", "window:123"}, {"window", "123"}, {"WINDOW", "x:123"}}) {
        const auto resolved = catalog.resolve(type, id);
        EXPECT_EQ(resolved.source.id, "window:123");
        EXPECT_EQ(resolved.filter.kind, CaptureContentFilter::Kind::window);
        EXPECT_EQ(resolved.filter.windowId, 123u);
        EXPECT_TRUE(resolved.source.isActive);
        EXPECT_EQ(resolved.outputWidth, 1512);
        EXPECT_EQ(resolved.outputHeight, 982);
    }
    EXPECT_EQ(platform->lastOnScreenWindowsOnly, false);
    EXPECT_EQ(platform->lastExcludeDesktopWindows, false);
    // Scale 2 doubles 1512x982 to 3024x1964, inside both limits, and the source row reports the
    // same pixel size.
    platform->scale = 2;
    const auto scaled = catalog.resolve("window", "window:123");
    EXPECT_EQ(scaled.outputWidth, 3024);
    EXPECT_EQ(scaled.outputHeight, 1964);
    EXPECT_EQ(scaled.source.width, 3024);
    platform->scale = 0.5;  // never below one pixel per point
    const auto display = catalog.resolve("display", "screen:1");
    EXPECT_EQ(display.source.id, "screen:1");
    EXPECT_EQ(display.source.name, "Wide");
    EXPECT_EQ(display.filter.kind, CaptureContentFilter::Kind::display);
    // Display filters exclude the product's own windows, found here by bundle id.
    EXPECT_EQ(display.filter.excludedWindowIds, std::vector<std::uint32_t>{9});
    // 5120x2880 stays at scale 1 and is fitted to 3840x2160.
    EXPECT_EQ(display.outputWidth, 3840);
    EXPECT_EQ(display.outputHeight, 2160);
}

TEST_F(CatalogFixture, RefusesWhatCannotBeResolvedWithTheProtocolsMessages) {
    ShareableContent all;
    all.displays = {makeDisplay(1, {0, 0, 800, 600})};
    all.windows = {makeWindow(9, "own", {0, 0, 500, 500}, "com.halvex.desktop")};
    platform->allContent = all;
    const auto notFound = [](const std::string& id) {
        return "Capture source " + id + " is no longer available. Refresh the source list and try again.";
    };
    EXPECT_EQ(messageOf([&] { catalog.resolve("window", "window:9"); }), "Invalid payload: Halvex cannot record its own window.");
    EXPECT_EQ(messageOf([&] { catalog.resolve("window", "window:10"); }), notFound("window:10"));
    // "screen" is accepted as a type alongside "display"; only display 2 is missing.
    EXPECT_EQ(messageOf([&] { catalog.resolve("screen", "screen:2"); }), notFound("screen:2"));
    EXPECT_EQ(messageOf([&] { catalog.resolve("tab", "window:9"); }), "Invalid payload: sourceType must be 'window' or 'screen'.");
    // The id is read before the type is looked at.
    EXPECT_EQ(messageOf([&] { catalog.resolve("tab", "window:nine"); }), notFound("window:nine"));
    // Platform errors surface with only their message, without domain or code.
    platform->contentError = std::make_exception_ptr(PlatformError("X11", 1, "The X server connection failed."));
    EXPECT_EQ(messageOf([&] { catalog.resolve("window", "window:9"); }), "The X server connection failed.");
}

TEST_F(CatalogFixture, ThumbnailAsksForThePreviewSizeAndEncodesAtQuality70) {
    ShareableContent all;
    all.windows = {makeWindow(5, "Big", {0, 0, 3024, 1964})};
    platform->allContent = all;
    // 3024x1964 at 320 gives the 320x208 size traced in the sizing test, and the encoded bytes
    // come back unchanged.
    EXPECT_EQ(catalog.thumbnail("window", "5", 320), platform->jpeg);
    EXPECT_EQ(platform->lastCaptureWidth, 320);
    EXPECT_EQ(platform->lastCaptureHeight, 208);
    EXPECT_EQ(platform->lastQuality, 0.7);
    // An empty encoded result counts as an encoding failure.
    platform->jpeg.clear();
    EXPECT_EQ(messageOf([&] { catalog.thumbnail("window", "5", 320); }), "Invalid payload: Could not encode the source preview.");
    platform->captureError = std::make_exception_ptr(PlatformError("X11", 3, "The window 0x5 no longer exists."));
    EXPECT_EQ(messageOf([&] { catalog.thumbnail("window", "5", 320); }), "The window 0x5 no longer exists.");
}

TEST(SourceRecords, EncodeAndDecodeWithTheProtocolsKeys) {
    // displayId is empty, so encoding omits that key and 14 keys remain.
    NativeCaptureSource source{"window:3", "window", "Name", "App", "", 3, 1.5, -2, 640, 480, std::nullopt,
                               true, false, true, "screencapturekit"};
    const auto json = toJSON(source);
    EXPECT_FALSE(json.contains("displayId"));
    EXPECT_EQ(json.size(), 14u);
    EXPECT_EQ(nativeCaptureSourceFromJSON(json), source);
    // The 32-bit maximum display id survives the listing round trip.
    source.displayId = 4294967295u;
    SourceCatalogListing listing{{source}, "coregraphics-fallback", false, std::string("careful")};
    EXPECT_EQ(sourceCatalogListingFromJSON(toJSON(listing)), listing);
    auto broken = toJSON(source);
    // A missing required key and a negative nativeId each make decoding throw invalid_argument.
    broken.erase("isActive");
    EXPECT_THROW(nativeCaptureSourceFromJSON(broken), std::invalid_argument);
    broken = toJSON(source);
    broken["nativeId"] = -1;
    EXPECT_THROW(nativeCaptureSourceFromJSON(broken), std::invalid_argument);
}

}  // namespace
}  // namespace halvex
