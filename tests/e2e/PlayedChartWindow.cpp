/*
 * Drives one live test scene: play() starts the chart lab player script on the private Xvfb
 * display and the helper on that same display, then polls the helper's listSources until a window
 * whose name holds the symbol appears, and keeps that window's id for startRecording.
 * waitForPlayer reads the helper's events in rounds until the player exits. finish tears down in a
 * fixed order: the player first by SIGTERM, then the helper through end of input. The destructor
 * calls finish, so a test that returns early still stops both processes. Because finish resets
 * every pointer, a second call returns nothing.
 */
#include "tests/e2e/PlayedChartWindow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/support/HelperLauncher.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace halvex::testing {

using namespace std::chrono_literals;

PlayedChartWindow::PlayedChartWindow() = default;

PlayedChartWindow::~PlayedChartWindow() { finish(); }

// The player's own exit status is discarded once it has had 10 s to stop. The helper then gets 20
// s after its input closes, and a helper still running shows as -1 through value_or. conversation_
// is dropped before helper_, because it was built on *helper_.
std::optional<int> PlayedChartWindow::finish() {
    if (player_) {
        player_->kill(SIGTERM);
        player_->wait(10s);
        player_.reset();
    }
    if (!helper_) return std::nullopt;
    helper_->closeStdin();
    const auto status = helper_->wait(20s);
    conversation_.reset();
    helper_.reset();
    return status.value_or(-1);
}

void PlayedChartWindow::finishExpectingCleanExit() {
    // The log is read before finish because finish resets helper_, after which helperLog returns
    // an empty string. When no helper was started, finish returns nothing and nothing is expected.
    const std::string log = helperLog();
    if (const auto status = finish()) {
        EXPECT_EQ(*status, 0) << log;
    }
}

std::string PlayedChartWindow::helperLog() { return helper_ ? helper_->stderrSoFar() : std::string(); }

PlayedChartWindow::Outcome PlayedChartWindow::play(const std::string& script, const std::string& windowSymbol,
                                                   int delaySeconds, std::string& why) {
    player_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {std::string(HALVEX_SOURCE_DIR) + "/scripts/chartlab-player.sh", "--script", script, "--display",
         xvfb_.display(), "--delay", std::to_string(delaySeconds), "--out", playedTimeline().string()}});
    helper_ = launchHelper({}, {{"DISPLAY", xvfb_.display()}});
    conversation_ = std::make_unique<HelperConversation>(*helper_);

    // Each round lists sources and takes the first entry of type "window" whose name contains
    // windowSymbol. The 250 ms wait on the player doubles as the pause between rounds, and it ends
    // the search early if the player has already exited. Otherwise the search gives up after 90 s.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto sources = conversation_->request("listSources");
        for (const auto& source : sources["result"]["sources"]) {
            if (source.value("type", "") == "window" &&
                source.value("name", "").find(windowSymbol) != std::string::npos) {
                windowId_ = source["id"].get<std::string>();
                return Outcome::found;
            }
        }
        if (player_->wait(250ms)) break;
    }
    // Whether the deadline passed or the player exited, its output is gathered. Text that mentions
    // "Failed to launch" or "chromium" is reported as chromiumMissing rather than failed.
    const auto status = player_->wait(1s);
    why = player_->readAllStdout(1s) + player_->stderrSoFar();
    if (why.find("Failed to launch") != std::string::npos || why.find("chromium") != std::string::npos) {
        return Outcome::chromiumMissing;
    }
    // A player that is still running shows as status -1 here.
    why = "the player's window never appeared (player status " + std::to_string(status ? *status : -1) + "): " + why;
    return Outcome::failed;
}

// This uses windowId_, so it needs a prior play() that returned found; before that the id is
// empty. Segments go under "rec" in the temporary output folder.
nlohmann::json PlayedChartWindow::startRecording() {
    return conversation_->request("startCapture", {{"sourceType", "window"},
                                                   {"sourceId", windowId_},
                                                   {"outputDirectory", (output_.path() / "rec").string()},
                                                   {"bufferSeconds", 30},
                                                   {"segmentSeconds", 2},
                                                   {"fps", 30}});
}

std::optional<int> PlayedChartWindow::waitForPlayer(std::chrono::seconds timeout, std::chrono::milliseconds round,
                                                    const std::function<void()>& eachRound) {
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is checked only before each round, so the last round can run past it by up to
    // one round. With the default 500 ms round, a 60 s timeout gives roughly 120 rounds. Polling
    // the player with a zero wait does not block.
    while (!status && std::chrono::steady_clock::now() < deadline) {
        if (eachRound) eachRound();
        conversation_->collect(round);
        status = player_->wait(0ms);
    }
    return status;
}

void writeChartScript(const std::filesystem::path& file, const std::string& name, const nlohmann::json& events,
                      double duration) {
    // The template is the tv-lifecycle.json found in "scripts" beside the fixtures directory. Only
    // name, events and duration are replaced, and every other member of that scene is kept. A
    // missing or unreadable template makes the parse throw.
    const auto lifecycle = chartlab::fixturesDirectory().parent_path() / "scripts" / "tv-lifecycle.json";
    nlohmann::json script = nlohmann::json::parse(std::ifstream(lifecycle));
    script["name"] = name;
    script["events"] = events;
    script["duration"] = duration;
    std::ofstream(file) << script.dump();
}

}  // namespace halvex::testing
