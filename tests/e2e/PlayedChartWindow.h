#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/HelperConversation.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace halvex::testing {

// An instrumented build reads a frame many times slower than the scan interval: live tests there
// play less and hold no time bounds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool instrumentedBuild = true;
#else
inline constexpr bool instrumentedBuild = false;
#endif

// A chart lab script played in a Chromium window on a private Xvfb, with the built helper on the
// same display, for the live tests. Ends the player and the helper (asking the helper to exit
// through end of input) when it goes.
class PlayedChartWindow {
public:
    enum class Outcome { found, chromiumMissing, failed };

    PlayedChartWindow();
    ~PlayedChartWindow();
    PlayedChartWindow(const PlayedChartWindow&) = delete;
    PlayedChartWindow& operator=(const PlayedChartWindow&) = delete;

    // Plays `script` (a chart lab script name or file) after `delaySeconds`, starts the helper and
    // waits for the window whose name holds `windowSymbol`; `why` says what went wrong otherwise.
    Outcome play(const std::string& script, const std::string& windowSymbol, int delaySeconds, std::string& why);
    // Records the played window (30 fps, 2 s segments, 30 s buffer); the helper's response.
    nlohmann::json startRecording();
    // Reads the helper's events until the player has written its timeline and exited (at most
    // `timeout`), calling `eachRound` between rounds of reading of `round`; the player's exit
    // status, absent when it was still running.
    std::optional<int> waitForPlayer(std::chrono::seconds timeout,
                                     std::chrono::milliseconds round = std::chrono::milliseconds(500),
                                     const std::function<void()>& eachRound = {});
    // Ends the player, then lets the helper exit at end of input: the helper's exit status, -1 when
    // it did not exit in time, nothing when no helper was started (a skipped test).
    std::optional<int> finish();
    // What the helper wrote to standard error so far; empty without a helper.
    std::string helperLog();
    // finish(), expecting a helper that was started to exit cleanly (for a fixture's TearDown).
    void finishExpectingCleanExit();

    bool displayRunning() const { return xvfb_.running(); }
    std::filesystem::path playedTimeline() const { return output_.path() / "played.json"; }
    std::filesystem::path folder() const { return output_.path(); }
    ChildProcess& player() { return *player_; }
    ChildProcess& helper() { return *helper_; }
    HelperConversation& conversation() { return *conversation_; }
    const std::string& windowId() const { return windowId_; }

private:
    XvfbServer xvfb_{1600, 900};
    TemporaryDirectory output_;
    std::unique_ptr<ChildProcess> player_;
    std::unique_ptr<ChildProcess> helper_;
    std::unique_ptr<HelperConversation> conversation_;
    std::string windowId_;
};

// A chart lab script made from the played TradingView lifecycle's scene: `events` over `duration`
// seconds, written to `file`.
void writeChartScript(const std::filesystem::path& file, const std::string& name, const nlohmann::json& events,
                      double duration);

}  // namespace halvex::testing
