/*
 * Tests the chart watcher status's JSON shape and its two factory statuses, plus the wire form of
 * the diagnostics and image-analysis records that carry a status or an observation. Two sets fix
 * which status keys are required and which optional. Each case sends a record through throughWire,
 * then compares the key set, selected raw values and the decoded record with the original.
 * expectStrictDecoding is handed the keys a record must have.
 */
#include <gtest/gtest.h>

#include "core/chart/records/ChartImageAnalysisResult.h"
#include "core/chart/records/ChartRecordTestSamples.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/records/ChartWatcherStatus.h"

namespace halvex {
namespace {

using testing::expectStrictDecoding;
using testing::fullObservation;
using testing::keysOf;
using testing::throughWire;

// The keys toJSON writes for every status, each read by a required-field reader in the decoder.
const std::set<std::string> requiredStatusKeys{
    "phase",           "supported",          "sourceEligible",     "scanIntervalMilliseconds",
    "openConfirmations", "changeConfirmations", "closeConfirmations", "scansCompleted",
    "positiveScans",   "ocrErrors",          "consecutivePresent", "consecutiveAbsent",
    "heldAbsentScans", "positionLineHeld",   "viewportMoving",     "positionOpen",
    "platform"};

// Keys written only when their field holds a value. Together with the required set they cover all
// 27 fields of the struct.
const std::set<std::string> optionalStatusKeys{
    "sourceId",   "sourceAppName", "viewportShift",                "currentPosition", "lastScanAt",
    "lastMatchAt", "lastScanDurationMilliseconds", "lastObservation", "message",       "resolvedPlatform"};

// Sets every optional so that all 27 keys are written. currentPosition is negative and the times
// carry fractions, so the round trip shows signs and fractions survive.
ChartWatcherStatus fullStatus() {
    ChartWatcherStatus s;
    s.phase = ChartWatcherStatus::phaseTradeOpen;
    s.supported = true;
    s.sourceEligible = true;
    s.sourceId = "window:4194312";
    s.sourceAppName = "TradingView";
    s.scanIntervalMilliseconds = 750;
    s.openConfirmations = 2;
    s.changeConfirmations = 3;
    s.closeConfirmations = 4;
    s.scansCompleted = 120;
    s.positiveScans = 80;
    s.ocrErrors = 1;
    s.consecutivePresent = 5;
    s.consecutiveAbsent = 0;
    s.heldAbsentScans = 2;
    s.positionLineHeld = true;
    s.viewportMoving = true;
    s.viewportShift = 0.01;
    s.positionOpen = true;
    s.currentPosition = -3;
    s.lastScanAt = 1'765'366'000.0;
    s.lastMatchAt = 1'765'365'999.25;
    s.lastScanDurationMilliseconds = 182.5;
    s.lastObservation = fullObservation();
    s.message = "note";
    // An automatic setting paired with a resolved platform shows the two are encoded separately,
    // as "auto" and "wealthcharts".
    s.platform = ChartPlatformSetting::automatic;
    s.resolvedPlatform = ChartPlatform::wealthcharts;
    return s;
}

TEST(ChartWatcherStatusJSON, KeysRawValuesRoundTripAndStrictDecoding) {
    const auto status = fullStatus();
    const auto json = throughWire(toJSON(status));
    std::set<std::string> all = requiredStatusKeys;
    all.insert(optionalStatusKeys.begin(), optionalStatusKeys.end());
    EXPECT_EQ(keysOf(json), all);
    EXPECT_EQ(json.at("phase"), "trade-open");
    EXPECT_EQ(json.at("platform"), "auto");
    EXPECT_EQ(json.at("resolvedPlatform"), "wealthcharts");
    EXPECT_EQ(chartWatcherStatusFromJSON(json), status);
    expectStrictDecoding(json, chartWatcherStatusFromJSON, requiredStatusKeys);
    // A setting spelled by its enum name instead of its raw text must make the whole decode throw.
    // So must an observation missing one of its own keys.
    auto unknown = json;
    unknown["platform"] = "automatic";
    EXPECT_THROW(chartWatcherStatusFromJSON(unknown), nlohmann::json::exception);
    unknown = json;
    unknown["lastObservation"].erase("detected");
    EXPECT_THROW(chartWatcherStatusFromJSON(unknown), nlohmann::json::exception);
}

// A default status with only the source set. Every optional except the two source fields is
// absent, and since nothing resolved the automatic setting, resolvedPlatform is missing too.
TEST(ChartWatcherStatusJSON, WatchingBeforeTheFirstScanOmitsEveryOptionalButTheSource) {
    ChartWatcherStatus watching;
    watching.phase = ChartWatcherStatus::phaseWatching;
    watching.sourceEligible = true;
    watching.sourceId = "window:1";
    watching.sourceAppName = "Chrome";
    watching.platform = ChartPlatformSetting::automatic;
    const auto json = throughWire(toJSON(watching));
    std::set<std::string> expected = requiredStatusKeys;
    expected.insert({"sourceId", "sourceAppName"});
    EXPECT_EQ(keysOf(json), expected);
    // Counters default to zero and are still written, since they are required keys.
    EXPECT_EQ(json.at("scansCompleted"), 0);
    EXPECT_EQ(chartWatcherStatusFromJSON(json), watching);
}

TEST(ChartWatcherStatus, StoppedStatusZeroesEverythingAndFollowsTheSetting) {
    ChartWatcherConfiguration configuration;
    configuration.scanIntervalMilliseconds = 1000;
    configuration.openConfirmations = 3;
    configuration.changeConfirmations = 4;
    configuration.closeConfirmations = 6;
    configuration.platform = ChartPlatformSetting::wealthcharts;

    // stopped copies the four configuration numbers and resolves the platform from the
    // wealthcharts setting. Every counter and flag stays at the struct default, which the
    // default-built expected value also holds.
    const auto stopped = ChartWatcherStatus::stopped("window:9", "WealthCharts", false, configuration,
                                                     "Chart watcher stopped.");
    ChartWatcherStatus expected;
    expected.phase = "stopped";
    expected.supported = true;
    expected.sourceEligible = false;
    expected.sourceId = "window:9";
    expected.sourceAppName = "WealthCharts";
    expected.scanIntervalMilliseconds = 1000;
    expected.openConfirmations = 3;
    expected.changeConfirmations = 4;
    expected.closeConfirmations = 6;
    expected.message = "Chart watcher stopped.";
    expected.platform = ChartPlatformSetting::wealthcharts;
    expected.resolvedPlatform = ChartPlatform::wealthcharts;
    EXPECT_EQ(stopped, expected);
    EXPECT_EQ(throughWire(toJSON(stopped)).at("resolvedPlatform"), "wealthcharts");

    configuration.platform = ChartPlatformSetting::automatic;
    // With the automatic setting and no source or message, only the required keys remain on the
    // wire.
    const auto automatic = ChartWatcherStatus::stopped({}, {}, true, configuration, {});
    const auto json = throughWire(toJSON(automatic));
    EXPECT_EQ(keysOf(json), requiredStatusKeys);
    EXPECT_EQ(json.at("platform"), "auto");
}

TEST(ChartWatcherStatus, UnsupportedStatusNamesWhatIsNeededAndResolvesOnlyAFixedPlatform) {
    struct Case {
        ChartPlatformSetting setting;
        std::optional<ChartPlatform> resolved;
    };
    // Each setting yields the same unsupported status except for the resolved platform, which only
    // a fixed setting fills. closeConfirmations 7 checks that the configuration is still copied.
    for (const auto& [setting, resolved] : {Case{ChartPlatformSetting::automatic, std::nullopt},
                                            Case{ChartPlatformSetting::tradingview, ChartPlatform::tradingview},
                                            Case{ChartPlatformSetting::wealthcharts, ChartPlatform::wealthcharts}}) {
        ChartWatcherConfiguration configuration;
        configuration.platform = setting;
        configuration.closeConfirmations = 7;
        const auto status = ChartWatcherStatus::unsupported("screen:1", "Display", configuration);
        EXPECT_EQ(status.phase, "unsupported");
        EXPECT_FALSE(status.sourceEligible);
        EXPECT_TRUE(status.supported);
        EXPECT_EQ(status.closeConfirmations, 7);
        EXPECT_EQ(status.message,
                  "Auto detection needs a TradingView or WealthCharts window, or a browser showing one of them.");
        EXPECT_EQ(status.platform, setting);
        EXPECT_EQ(status.resolvedPlatform, resolved);
    }
}

// Before any watcher was started the client is told the documented defaults.
TEST(ChartWatcherStatus, AWatcherNeverStartedReportsTheDocumentedDefaultsOnTheWire) {
    // A default-built configuration, passed as {}, supplies these values. The test pins them at
    // 750 ms, confirmations of 2, 2 and 4, and the tradingview setting.
    const auto json = throughWire(toJSON(ChartWatcherStatus::stopped("window:9", "TradingView", true, {}, {})));
    EXPECT_EQ(json.at("phase"), "stopped");
    EXPECT_EQ(json.at("scanIntervalMilliseconds"), 750);
    EXPECT_EQ(json.at("openConfirmations"), 2);
    EXPECT_EQ(json.at("changeConfirmations"), 2);
    EXPECT_EQ(json.at("closeConfirmations"), 4);
    EXPECT_EQ(json.at("platform"), "tradingview");
    EXPECT_EQ(json.at("resolvedPlatform"), "tradingview");
}

TEST(ChartWatcherDiagnosticsJSON, AlwaysAllFourKeysWithACompleteStatus) {
    // A stopped status from a default configuration, with empty requirements, checks that an empty
    // list is still written as an array rather than left out.
    const ChartWatcherDiagnostics diagnostics{"tv-1", ChartWatcherStatus::stopped({}, {}, false, {}, {}),
                                              {}, {"one pane at a time"}};
    const auto json = throughWire(toJSON(diagnostics));
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"detectorVersion", "status", "requirements", "limitations"}));
    EXPECT_TRUE(json.at("requirements").is_array());
    auto statusKeys = requiredStatusKeys;
    statusKeys.insert("resolvedPlatform");  // the default setting is a fixed platform
    EXPECT_EQ(keysOf(json.at("status")), statusKeys);
    EXPECT_EQ(chartWatcherDiagnosticsFromJSON(json), diagnostics);
    const ChartWatcherDiagnostics full{"wc-2", fullStatus(), {"keep the label visible"}, {"no drawings"}};
    // Strict decoding of the diagnostics is checked on a full status, with all four top-level keys
    // required.
    expectStrictDecoding(throughWire(toJSON(full)), chartWatcherDiagnosticsFromJSON,
                         {"detectorVersion", "status", "requirements", "limitations"});
}

TEST(ChartImageAnalysisResultJSON, RoundTripAndStrictDecoding) {
    // The observation's own candidates are reused as the result's candidate list, so the round
    // trip compares equal nested lists in two places.
    const ChartImageAnalysisResult result{"tv-1", fullObservation(), fullObservation().candidates,
                                          {"keep the label visible"}};
    const auto json = throughWire(toJSON(result));
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"detectorVersion", "observation", "candidates", "requirements"}));
    EXPECT_EQ(chartImageAnalysisResultFromJSON(json), result);
    expectStrictDecoding(json, chartImageAnalysisResultFromJSON,
                         {"detectorVersion", "observation", "candidates", "requirements"});
}

}  // namespace
}  // namespace halvex
