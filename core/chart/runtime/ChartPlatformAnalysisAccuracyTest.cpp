/*
 * Measures how well the still-image analysis reads the chartlab pictures, scoring each against its
 * recorded truth with the real Tesseract recogniser. Each test filters the fixtures by the truth's
 * platform, reads them, prints per-aspect tallies with their misses, and asserts minimum hit
 * rates. A run without fixtures skips rather than failing. The last test checks that the automatic
 * setting reads every picture the same way as that picture's own platform setting does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/reading/ResamplingGreyImageScaler.h"
#include "core/chart/runtime/ChartPlatformAnalysis.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabReadingScore.h"

namespace halvex {
namespace {

namespace chartlab = halvex::testing::chartlab;

void report(const char* what, const chartlab::Tally& tally) {
    // A tally prints as hits over total, such as "entry price: 47/50", followed by each miss on
    // its own indented line.
    std::cout << what << ": " << tally.hits << "/" << tally.total << "\n";
    for (const std::string& miss : tally.misses) std::cout << "  miss " << miss << "\n";
}

std::vector<chartlab::Fixture> picturesOf(const std::string& platform) {
    std::vector<chartlab::Fixture> pictures;
    for (auto& fixture : chartlab::loadFixtures()) {
        // An empty platform keeps every fixture. Otherwise only fixtures whose truth names exactly
        // that platform are kept, so a fixture whose truth lacks a platform is kept only by the
        // empty filter.
        if (platform.empty() || fixture.truth.value("platform", "") == platform) pictures.push_back(std::move(fixture));
    }
    return pictures;
}

// The pictures of `platform` read through "analyzeImage" with `setting`, scored against their truth;
// every result also goes to `inspect`.
chartlab::ReadingScore scoredPictures(const std::vector<chartlab::Fixture>& pictures, ChartPlatformSetting setting,
                                      const std::function<void(const ChartImageAnalysisResult&)>& inspect = {}) {
    // One recogniser and one scaler serve every picture, so the recogniser is created once per
    // test rather than once per picture.
    const auto recognizer = tesseract::TesseractTextRecognizer::create();
    const ResamplingGreyImageScaler scaler;
    chartlab::ReadingScore score;
    for (const chartlab::Fixture& picture : pictures) {
        const ChartImageAnalysisResult result =
            ChartPlatformAnalysis::analyzeImage(picture.image.string(), setting, {*recognizer, scaler});
        if (inspect) inspect(result);
        // Only the observation is scored, as JSON, and the score accumulates across all pictures.
        chartlab::scoreReading(picture, toJSON(result.observation), score);
    }
    return score;
}

// Every TradingView picture through the image analysis the helper answers "analyzeImage" with.
TEST(ChartPlatformAnalysisAccuracy, ReadsTheTradingViewPicturesPositionsAndLevels) {
    const std::vector<chartlab::Fixture> pictures = picturesOf("tradingview");
    // Without fixtures on disk the test is skipped and prints where it looked, instead of passing
    // with empty tallies.
    if (pictures.empty()) GTEST_SKIP() << "chartlab fixtures not found at " << chartlab::fixturesDirectory();
    const chartlab::ReadingScore score = scoredPictures(pictures, ChartPlatformSetting::tradingview);
    report("detected as the truth says", score.detection);
    report("signed position", score.position);
    report("P&L and unit", score.pnl);
    report("take profit and stop loss shown", score.protective);
    report("entry price", score.entry);
    // A phantom position on a picture without one, or a missed one, is never acceptable.
    EXPECT_EQ(score.phantoms, 0);
    // Detection has to be right on every TradingView picture, while the other aspects only need to
    // reach their rates.
    EXPECT_EQ(score.detection.hits, score.detection.total);
    EXPECT_GE(score.pnl.rate(), 0.95);
    EXPECT_GE(score.protective.rate(), 0.90);
    EXPECT_GE(score.entry.rate(), 0.90);
    // A watchlist row beside the position's price tag on the axis once took the tag for its badge
    // and outranked the label (scene-045).
    EXPECT_GE(score.position.rate(), 0.98);
}

// Every WealthCharts picture through "analyzeImage" with the WealthCharts setting.
TEST(ChartPlatformAnalysisAccuracy, ReadsTheWealthChartsPicturesPositionsSidesAndBrackets) {
    const std::vector<chartlab::Fixture> pictures = picturesOf("wealthcharts");
    if (pictures.empty()) GTEST_SKIP() << "chartlab fixtures not found at " << chartlab::fixturesDirectory();
    const chartlab::ReadingScore score =
        scoredPictures(pictures, ChartPlatformSetting::wealthcharts, [](const ChartImageAnalysisResult& result) {
            // Every WealthCharts result must carry that reader's catalog version, which shows the
            // setting reached the WealthCharts path and not the automatic texts.
            EXPECT_EQ(result.detectorVersion, "wealthcharts-position-label-v1");
        });
    report("detected as the truth says", score.detection);
    report("signed position (placeholder sign without a side)", score.position);
    report("side basis", score.side);
    report("P&L and unit", score.pnl);
    report("bracket take profit and stop loss", score.protective);
    report("entry price", score.entry);
    EXPECT_EQ(score.phantoms, 0);
    // Unlike TradingView, WealthCharts detection is held to a 95% rate rather than to every
    // picture, and entry price is printed but not asserted.
    EXPECT_GE(score.detection.rate(), 0.95);
    EXPECT_GE(score.position.rate(), 0.95);
    EXPECT_GE(score.side.rate(), 0.95);
    EXPECT_GE(score.pnl.rate(), 0.95);
    EXPECT_GE(score.protective.rate(), 0.90);
}

// What a user sees of a reading: the position and its values, not the texts behind them.
nlohmann::json positionReading(const ChartTradeObservation& observation) {
    // A protective level is reduced to its value, so two readings that differ only in a level's
    // other fields compare equal.
    const auto levelValue = [](const std::optional<ChartProtectiveLevel>& level) {
        return level ? nlohmann::json(level->value) : nlohmann::json();
    };
    return {{"detected", observation.detected},
            {"position", observation.position ? nlohmann::json(*observation.position) : nlohmann::json()},
            {"pnl", observation.pnl ? nlohmann::json(*observation.pnl) : nlohmann::json()},
            {"currency", observation.currency ? rawValue(*observation.currency) : ""},
            {"sideBasis", observation.sideBasis ? rawValue(*observation.sideBasis) : ""},
            {"takeProfit", levelValue(observation.takeProfit)},
            {"stopLoss", levelValue(observation.stopLoss)}};
}

// The automatic setting reads every picture, of either platform, as that platform's own setting
// does, and names the platform of every position it reads.
TEST(ChartPlatformAnalysisAccuracy, TheAutomaticSettingReadsEachPictureAsItsOwnPlatformsSettingDoes) {
    const std::vector<chartlab::Fixture> pictures = picturesOf("");
    if (pictures.empty()) GTEST_SKIP() << "chartlab fixtures not found at " << chartlab::fixturesDirectory();
    const auto recognizer = tesseract::TesseractTextRecognizer::create();
    const ResamplingGreyImageScaler scaler;
    chartlab::Tally same;
    for (const chartlab::Fixture& picture : pictures) {
        const std::string platform = picture.truth.value("platform", "");
        // Every picture's truth must name a platform that parses as a setting; otherwise the
        // picture's name is reported and the test stops.
        const auto own = parseChartPlatformSetting(platform);
        ASSERT_TRUE(own.has_value()) << picture.name;
        const auto image = ImageFile::read(picture.image.string());
        const auto analyse = [&](ChartPlatformSetting setting) {
            // Each picture is decoded once and read twice from the same pixels: once with the
            // automatic setting and once with its own platform's setting.
            return ChartPlatformAnalysis::analyzeAsCapture(image->view(), 100, setting, std::nullopt,
                                                           {*recognizer, scaler});
        };
        const auto automatic = analyse(ChartPlatformSetting::automatic);
        const auto alone = analyse(*own);
        const nlohmann::json read = positionReading(automatic.classification.observation);
        const bool samePlatform =
            !automatic.classification.observation.detected || (automatic.platform && rawValue(*automatic.platform) == platform);
        // The miss line shows both readings' JSON, so a disagreement can be seen without rerunning
        // the test.
        same.add(read == positionReading(alone.classification.observation) && samePlatform,
                 picture.name + " (" + platform + "): " + read.dump() + " against " +
                     positionReading(alone.classification.observation).dump());
    }
    report("auto reads as the picture's own platform", same);
    // Exact agreement is required on every picture.
    EXPECT_EQ(same.hits, same.total);
}

}  // namespace
}  // namespace halvex
