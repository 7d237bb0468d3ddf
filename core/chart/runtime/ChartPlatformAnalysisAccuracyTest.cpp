#include <gtest/gtest.h>

#include <iostream>

#include "core/chart/runtime/ChartPlatformAnalysis.h"
#include "core/chart/tradingview/ResamplingGreyImageScaler.h"
#include "core/chart/tradingview/tesseract/TesseractTextRecognizer.h"
#include "tests/support/chartlab/ChartlabReadingScore.h"

namespace halvex {
namespace {

namespace chartlab = halvex::testing::chartlab;

void report(const char* what, const chartlab::Tally& tally) {
    std::cout << what << ": " << tally.hits << "/" << tally.total << "\n";
    for (const std::string& miss : tally.misses) std::cout << "  miss " << miss << "\n";
}

// Every TradingView picture through the image analysis the helper answers "analyzeImage" with.
TEST(ChartPlatformAnalysisAccuracy, ReadsTheTradingViewPicturesPositionsAndLevels) {
    std::vector<chartlab::Fixture> pictures;
    for (auto& fixture : chartlab::loadFixtures()) {
        if (fixture.truth.value("platform", "") == "tradingview") pictures.push_back(std::move(fixture));
    }
    if (pictures.empty()) GTEST_SKIP() << "chartlab fixtures not found at " << chartlab::fixturesDirectory();
    const auto recognizer = tesseract::TesseractTextRecognizer::create();
    const ResamplingGreyImageScaler scaler;
    chartlab::ReadingScore score;
    for (const chartlab::Fixture& picture : pictures) {
        const ChartImageAnalysisResult result = ChartPlatformAnalysis::analyzeImage(
            picture.image.string(), ChartPlatformSetting::tradingview, {*recognizer, scaler});
        chartlab::scoreReading(picture, toJSON(result.observation), score);
    }
    report("detected as the truth says", score.detection);
    report("signed position", score.position);
    report("P&L and unit", score.pnl);
    report("take profit and stop loss shown", score.protective);
    report("entry price", score.entry);
    // A phantom position on a picture without one is never acceptable.
    EXPECT_EQ(score.phantoms, 0);
    // What the reader is built to reach: every picture judged right, 98 % of positions, 95 % of P&L,
    // 90 % of protective levels and of entry prices. It does not yet; until it does these floors hold
    // what it reaches today (the misses are printed above), so that no change makes it worse:
    //   detection 37/38 (scene-031: a label read together with its TP and SL buttons),
    //   position and P&L 30/32 (scene-031; scene-045: a watchlist row outranks the label),
    //   levels 35/39, entry prices 29/32 (scene-051: two charts stacked in one pane).
    EXPECT_GE(score.detection.hits, score.detection.total - 1);
    EXPECT_GE(score.position.rate(), 30.0 / 32);
    EXPECT_GE(score.pnl.rate(), 30.0 / 32);
    EXPECT_GE(score.protective.rate(), 35.0 / 39);
    EXPECT_GE(score.entry.rate(), 29.0 / 32);
}

}  // namespace
}  // namespace halvex
