// The stability probe against a real browser: a chart lab chart that holds one position (or none)
// for the whole run, played in a Chromium window on a private Xvfb and recorded by the helper,
// which is asked to measure its chart watcher for a minute while other requests queue behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/chart/stability/WatcherStabilityReport.h"
#include "tests/e2e/PlayedChartWindow.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;

struct ProbeCase {
    const char* name;
    bool holdsPosition;
};

std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

class LiveStabilityProbe : public ::testing::TestWithParam<ProbeCase> {
protected:
    void TearDown() override { chart.finishExpectingCleanExit(); }

    testing::PlayedChartWindow chart;
};

TEST_P(LiveStabilityProbe, AMinuteOfAChartThatNeverChangesGivesASteadyReport) {
    // Scans in an instrumented build take several intervals, so a minute says little there.
    if (testing::instrumentedBuild) GTEST_SKIP() << "the probe is measured by the uninstrumented build";
    ASSERT_TRUE(chart.displayRunning());
    const ProbeCase& probe = GetParam();
    const auto script = chart.folder() / "steady.json";
    nlohmann::json events = nlohmann::json::array();
    if (probe.holdsPosition) {
        events.push_back({{"t", 0}, {"action", "open"}, {"quantity", 2}, {"brackets", {{"target", 48}, {"stop", 28}}}});
    }
    testing::writeChartScript(script, "steady", events, 90);
    std::string why;
    switch (chart.play(script.string(), "ESZ4", 1, why)) {
        case testing::PlayedChartWindow::Outcome::found: break;
        case testing::PlayedChartWindow::Outcome::chromiumMissing:
            GTEST_SKIP() << "Chromium could not start, so no chart can be played: " << why;
        case testing::PlayedChartWindow::Outcome::failed: FAIL() << why;
    }
    auto& conversation = chart.conversation();
    ASSERT_EQ(chart.startRecording()["ok"], true);

    // The probe blocks the request loop: what is sent meanwhile is answered afterwards, in order.
    const std::string probeId = conversation.send("watcherStability", {{"durationSeconds", 60}});
    const std::string pingId = conversation.send("ping");
    const std::string statusId = conversation.send("chartWatcherStatus");
    const auto responses = conversation.nextResponses(3, 120s);
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0]["id"], probeId);
    EXPECT_EQ(responses[1]["id"], pingId);
    EXPECT_EQ(responses[2]["id"], statusId);
    ASSERT_EQ(responses[0]["ok"], true) << responses[0].dump();
    // The probe stopped the watcher it started.
    EXPECT_EQ(responses[2]["result"]["phase"], "stopped");

    const WatcherStabilityReport report = watcherStabilityReportFromJSON(responses[0]["result"]);
    std::cout << probe.name << ": " << report.scans.completed << " scans, hit rate " << report.scans.hitRate
              << ", scan median " << report.scanDuration.medianMilliseconds.value_or(-1) << " ms (max "
              << report.scanDuration.maximumMilliseconds.value_or(-1) << "), " << report.transitionCount
              << " transition(s); " << report.transitionCheck.reason << "\n";
    EXPECT_TRUE(report.watcherStartedByProbe);
    EXPECT_GE(report.elapsedSeconds, 60);
    EXPECT_GT(report.scans.completed, 40);  // about one every 750 ms
    EXPECT_EQ(report.scans.ocrErrors, 0);
    ASSERT_GT(report.scanDuration.samples, 0);
    EXPECT_TRUE(report.scanDuration.medianMilliseconds.has_value());
    EXPECT_TRUE(report.transitionCheck.passed) << report.transitionCheck.reason;
    if (probe.holdsPosition) {
        EXPECT_GE(report.scans.hitRate, 0.98);
        EXPECT_TRUE(report.transitionCheck.applicable) << report.transitionCheck.reason;
        EXPECT_EQ(report.positionSequence, std::vector<double>{2});  // the entry, and nothing after it
        EXPECT_EQ(report.observedPositions, std::vector<double>{2});
    } else {
        EXPECT_EQ(report.scans.hitRate, 0);
        EXPECT_EQ(report.transitionCount, 0);
    }
    EXPECT_EQ(conversation.request("stopCapture", nlohmann::json::object(), 60s)["ok"], true);
}

INSTANTIATE_TEST_SUITE_P(SteadyCharts, LiveStabilityProbe,
                         ::testing::Values(ProbeCase{"position", true}, ProbeCase{"flat", false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& played) { return std::string(played.param.name); });

}  // namespace
}  // namespace halvex
