/*
 * End-to-end tests of the helper's image commands, analyzeImage and diagnoseFrame. Each test
 * launches the helper, writes one JSON request per line to its standard input, closes it, and
 * collects one JSON response per output line until output ends. The first test checks the order
 * and wording of payload refusals. The second checks that a relative path, resolved against the
 * helper's working directory, gives the same result as an absolute path to the same picture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;

// Sends each request on standard input, closes it, and returns the responses in order.
std::vector<nlohmann::json> exchange(const std::vector<nlohmann::json>& requests, const std::string& workingDirectory = {}) {
    // The working directory is passed on so that relative request paths resolve inside it.
    auto helper = launchHelper({}, {}, workingDirectory);
    for (const auto& request : requests) helper->writeStdin(request.dump() + "\n");
    // Closing standard input ends the requests; the loop then reads until output ends, and parse
    // throws on any line that is not JSON.
    helper->closeStdin();
    std::vector<nlohmann::json> responses;
    while (const auto line = helper->readStdoutLine(120s)) responses.push_back(nlohmann::json::parse(*line));
    EXPECT_EQ(helper->wait(30s), 0);
    return responses;
}

nlohmann::json request(const std::string& id, const std::string& command, const nlohmann::json& payload) {
    return {{"id", id}, {"command", command}, {"payload", payload}};
}

// The first TradingView picture that shows a position.
std::optional<testing::chartlab::Fixture> tradingViewPositionPicture() {
    for (auto& fixture : testing::chartlab::loadFixtures()) {
        // Missing keys fall back to "" and false, so scenes without a platform or a detection
        // never match.
        if (fixture.scene.value("platform", "") == "tradingview" && fixture.truth.value("detected", false)) {
            return fixture;
        }
    }
    return std::nullopt;
}

TEST(ChartImageCommands, PayloadChecksAnswerInOrderWithTheProtocolsMessages) {
    testing::TemporaryDirectory folder;
    // The file exists but holds text, so it reaches the decoder and fails there rather than at the
    // existence check.
    std::ofstream(folder.file("notes.png")) << "not a picture";
    const std::string missing = folder.file("absent.png");
    // Request 6 names a folder, and request 9's path is 14 bytes with an embedded NUL; both are
    // expected to be reported as not existing.
    const auto responses = exchange({
        request("1", "analyzeImage", nlohmann::json::object()),
        request("2", "analyzeImage", {{"path", 7}}),
        // The platform is checked before the file is looked for.
        request("3", "analyzeImage", {{"path", missing}, {"chartPlatform", "TradingView"}}),
        request("4", "diagnoseFrame", {{"path", missing}}),
        request("5", "analyzeImage", {{"path", folder.file("notes.png")}, {"chartPlatform", "tradingview"}}),
        request("6", "analyzeImage", {{"path", folder.path().string()}}),
        request("7", "analyzeImage", {{"path", missing}, {"chartPlatform", "wealthcharts"}}),
        request("8", "diagnoseFrame", {{"path", folder.file("notes.png")}, {"chartPlatform", "auto"}}),
        request("9", "analyzeImage", {{"path", std::string("notes.png\0.png", 14)}}),
    });
    // expected[i] is the error for the request whose id is i + 1, so responses must come back in
    // request order.
    const std::vector<std::string> expected{
        "Invalid payload: path must be a non-empty string.",
        "Invalid payload: path must be a non-empty string.",
        "Invalid payload: chartPlatform must be \"auto\", \"tradingview\" or \"wealthcharts\", not \"TradingView\".",
        "Invalid payload: Image path does not exist.",
        "Invalid payload: Image could not be decoded.",
        "Invalid payload: Image path does not exist.",
        "Invalid payload: Image path does not exist.",
        "Invalid payload: Image could not be decoded.",
        "Invalid payload: Image path does not exist.",
    };
    ASSERT_EQ(responses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(responses[i].value("id", ""), std::to_string(i + 1));
        // Defaulting to true makes a response without an "ok" field fail this check.
        EXPECT_EQ(responses[i].value("ok", true), false) << responses[i];
        EXPECT_EQ(responses[i].value("error", ""), expected[i]);
    }
}

TEST(ChartImageCommands, ReadsAPictureByARelativePathLikeAnAbsoluteOne) {
    const auto fixture = tradingViewPositionPicture();
    if (!fixture) GTEST_SKIP() << "no chart pictures at " << testing::chartlab::fixturesDirectory();
    const std::string folder = fixture->image.parent_path().string();
    const std::string name = fixture->image.filename().string();
    // The relative path goes through a folder that need not exist, and the platform is padded with
    // spaces, unlike the refused "TradingView" above.
    const auto responses = exchange({request("a", "analyzeImage", {{"path", "./nowhere/../" + name}}),
                                     request("d", "diagnoseFrame", {{"path", fixture->image.string()},
                                                                    {"chartPlatform", " tradingview "}})},
                                    folder);
    ASSERT_EQ(responses.size(), 2U);
    for (const auto& response : responses) {
        ASSERT_EQ(response.value("ok", false), true) << response;
        const auto& result = response.at("result");
        EXPECT_EQ(result.at("detectorVersion"), "tradingview-position-label-v2");
        EXPECT_EQ(result.at("requirements").size(), 6U);
        EXPECT_FALSE(result.at("candidates").empty());
        EXPECT_TRUE(result.at("observation").is_object());
    }
    // Both name the same file and nothing else differs but the time of reading.
    auto first = responses[0].at("result");
    auto second = responses[1].at("result");
    // Each observation is stamped when it is read, so observedAt is dropped before the two results
    // are compared.
    first["observation"].erase("observedAt");
    second["observation"].erase("observedAt");
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace halvex
