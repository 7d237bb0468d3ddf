// The chart watcher against a real browser: the chart lab's player plays a scripted position
// lifecycle (TradingView or WealthCharts) in a Chromium window on a private Xvfb, the helper records
// that window with the watcher set to the platform or to "auto", and the position events it reports
// are compared with the script's truth, painted time by painted time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/PlayedChartWindow.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;

// The default watcher: two confirmations to open or change, four to close.
std::int64_t confirmationsFor(const std::string& kind) { return kind == "close" ? 4 : 2; }

// Besides its confirmations, a transition may be counted three scans that cannot have seen it: one
// that ended between the last time the count was asked and the painting, the one in flight when it
// was painted, and one that took its frame before the painted pixels reached the display. How long
// a scan takes depends on the machine, so timeliness is held in scans, not seconds.
constexpr std::int64_t scansBesideConfirmations = 3;

struct ReportedPosition {
    double position = 0;
    double arrivedAt = 0;
    std::string platform;
    std::int64_t scansCompleted = 0;  // by the scan that reported it
};

// How many scans the watcher had completed by a moment, asked while the script plays.
struct ScanCountSample {
    double askedAt = 0;
    std::int64_t scansCompleted = 0;
};

std::int64_t scansCompletedBefore(const std::vector<ScanCountSample>& samples, double moment) {
    std::int64_t completed = 0;
    for (const auto& sample : samples) {
        if (sample.askedAt <= moment) completed = sample.scansCompleted;
    }
    return completed;
}

struct LiveCase {
    const char* script;
    const char* chartPlatform;   // absent: the watcher's default (TradingView)
    const char* windowSymbol;    // the played chart's symbol, which names its window
    const char* platform;        // the platform every event must name
};

std::ostream& operator<<(std::ostream& out, const LiveCase& c) {
    return out << c.script << " watched as " << (c.chartPlatform ? c.chartPlatform : "default");
}

class LiveChartWatcher : public ::testing::TestWithParam<LiveCase> {
protected:
    void TearDown() override { chart.finishExpectingCleanExit(); }

    testing::PlayedChartWindow chart;
};

TEST_P(LiveChartWatcher, ReportsEachTransitionOfAPlayedLifecycleOnceAndInTime) {
    const LiveCase& live = GetParam();
    // An instrumented build's first reading of a new TradingView label takes about as long as the
    // script shows the first position (7.9 s of its 8 s measured), so that state may pass unseen;
    // there the WealthCharts lifecycle alone takes the whole path under the sanitizers.
    const bool wealthCharts = live.chartPlatform && std::string(live.chartPlatform) == "wealthcharts";
    if (testing::instrumentedBuild && !wealthCharts) {
        GTEST_SKIP() << "the automatic setting and the TradingView lifecycle are played by the uninstrumented build";
    }
    ASSERT_TRUE(chart.displayRunning());
    // The delay leaves time to find the window and start recording before the first state is painted.
    std::string why;
    switch (chart.play(live.script, live.windowSymbol, 10, why)) {
        case testing::PlayedChartWindow::Outcome::found: break;
        case testing::PlayedChartWindow::Outcome::chromiumMissing:
            GTEST_SKIP() << "Chromium could not start, so no chart can be played: " << why;
        case testing::PlayedChartWindow::Outcome::failed: FAIL() << why;
    }
    auto& conversation = chart.conversation();
    const auto started = chart.startRecording();
    ASSERT_EQ(started["ok"], true) << started.dump();
    nlohmann::json settings = nlohmann::json::object();
    if (live.chartPlatform) settings["chartPlatform"] = live.chartPlatform;
    const auto watching = conversation.request("startChartWatcher", settings);
    ASSERT_EQ(watching["ok"], true) << watching.dump();
    ASSERT_EQ(watching["result"]["phase"], "watching") << watching.dump();

    // The script runs 74 s after its delay; the player then writes the painted timeline and exits.
    // Meanwhile the watcher's scan count is asked four times a second, to tell how many scans each
    // transition took.
    std::vector<ScanCountSample> scanCounts;
    const std::optional<int> playerStatus = chart.waitForPlayer(150s, 250ms, [&] {
        const double askedAt = testing::epochNow();
        const auto asked = conversation.request("chartWatcherStatus");
        if (asked["ok"] == true) scanCounts.push_back({askedAt, asked["result"]["scansCompleted"].get<std::int64_t>()});
    });
    ASSERT_EQ(playerStatus, 0) << chart.player().stderrSoFar();
    const auto finalStatus = conversation.request("chartWatcherStatus");
    const auto stopped = conversation.request("stopCapture", nlohmann::json::object(), 60s);
    ASSERT_EQ(stopped["ok"], true) << stopped.dump();

    std::vector<ReportedPosition> reported;
    bool awaitingScanCount = false;
    for (const auto& event : conversation.events()) {
        if (event.message["event"] == "position") {
            reported.push_back({event.message["result"]["position"].get<double>(), event.readAt,
                                event.message["result"].value("platform", "")});
            awaitingScanCount = true;
        } else if (event.message["event"] == "chart-watcher-status" && awaitingScanCount) {
            // The watcher follows each position event with its status.
            reported.back().scansCompleted = event.message["result"]["scansCompleted"].get<std::int64_t>();
            awaitingScanCount = false;
        } else if (event.message["event"] == "chart-watcher-error") {
            ADD_FAILURE() << "a scan failed: " << event.message.dump();
        }
    }
    const auto truth = nlohmann::json::parse(testing::readWholeFile(chart.playedTimeline().string()));
    const auto& transitions = truth["transitions"];
    std::vector<double> expectedPositions;
    for (const auto& transition : transitions) expectedPositions.push_back(transition["position"].get<double>());
    std::vector<double> reportedPositions;
    for (const auto& position : reported) reportedPositions.push_back(position.position);
    // The toasts over the label and the entry scrolled off screen happen in between: none may add a
    // transition.
    ASSERT_EQ(reportedPositions, expectedPositions) << "watcher status at the end: " << finalStatus.dump();
    // With "auto" the watcher has settled on the played platform by the first event and stays there.
    for (const auto& position : reported) EXPECT_EQ(position.platform, live.platform);
    EXPECT_EQ(finalStatus["result"].value("resolvedPlatform", ""), live.platform) << finalStatus.dump();

    constexpr bool holdToTheBound = !testing::instrumentedBuild;
    for (std::size_t i = 0; i < reported.size(); ++i) {
        const std::string kind = transitions[i]["kind"];
        const double paintedAt = transitions[i]["paintedAt"].get<double>();
        const double latency = reported[i].arrivedAt - paintedAt;
        const std::int64_t scans = reported[i].scansCompleted - scansCompletedBefore(scanCounts, paintedAt);
        const std::int64_t allowed = confirmationsFor(kind) + scansBesideConfirmations;
        std::cout << kind << " to " << expectedPositions[i] << " reported " << latency << " s and " << scans
                  << " scans after it was painted (allowed " << allowed << " scans)\n";
        EXPECT_GT(latency, 0) << kind << " at " << transitions[i]["t"];
        if (holdToTheBound) {
            EXPECT_LE(scans, allowed) << kind << " at " << transitions[i]["t"];
        }
    }
    if (HasFailure()) {
        // What the watcher published scan by scan, to tell a slow reader from a wrong reading.
        for (const auto& event : conversation.events()) {
            if (event.message["event"] != "chart-watcher-status") continue;
            const auto& status = event.message["result"];
            const auto observation = status.value("lastObservation", nlohmann::json::object());
            std::cout << fmt::format("{:.2f} s: scan {} took {} ms, position {} side {} shift {} open {}\n",
                                     event.readAt - truth.value("startedAt", event.readAt),
                                     status.value("scansCompleted", 0),
                                     status.value("lastScanDurationMilliseconds", nlohmann::json()).dump(),
                                     observation.value("position", nlohmann::json()).dump(),
                                     observation.value("sideBasis", "-"),
                                     observation.value("viewportShift", nlohmann::json()).dump(),
                                     status.value("currentPosition", nlohmann::json()).dump());
        }
    }
    // Dropping frames to make room for scans would lose part of the trader's clip.
    if (holdToTheBound) {
        EXPECT_EQ(stopped["result"]["framesDropped"], 0) << stopped.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlayedLifecycles, LiveChartWatcher,
    ::testing::Values(LiveCase{"tv-lifecycle", nullptr, "ESZ4", "tradingview"},
                      LiveCase{"wc-lifecycle", "wealthcharts", "NQZ24", "wealthcharts"},
                      LiveCase{"wc-lifecycle", "auto", "NQZ24", "wealthcharts"},
                      LiveCase{"tv-lifecycle", "auto", "ESZ4", "tradingview"}),
    [](const ::testing::TestParamInfo<LiveCase>& played) {
        std::string name = std::string(played.param.script) + "_" +
                           (played.param.chartPlatform ? played.param.chartPlatform : "default");
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace halvex
