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
    // A phantom position on a picture without one, or a missed one, is never acceptable.
    EXPECT_EQ(score.phantoms, 0);
    EXPECT_EQ(score.detection.hits, score.detection.total);
    EXPECT_GE(score.pnl.rate(), 0.95);
    EXPECT_GE(score.protective.rate(), 0.90);
    EXPECT_GE(score.entry.rate(), 0.90);
    // A watchlist row beside the position's price tag on the axis once took the tag for its badge
    // and outranked the label (scene-045).
    EXPECT_GE(score.position.rate(), 0.98);
}

}  // namespace
}  // namespace halvex
