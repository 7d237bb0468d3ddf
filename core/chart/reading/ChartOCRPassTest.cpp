/*
 * Tests ChartOCRPass with a fake recogniser and scaler. A miss runs the chart-label request once,
 * and later hits ignore the recogniser. Key and size together keep results apart, a failure
 * propagates without being cached, and the pane split answers only for its exact frame size.
 */
#include "core/chart/reading/ChartOCRPass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

class ChartOCRPassTest : public ::testing::Test {
protected:
    // Refills the fixture's shared buffer as white RGBA, four bytes per pixel with a row stride of
    // width × 4, so each returned view is valid only until the next call.
    ImageView image(std::int64_t width, std::int64_t height) {
        pixels.assign(static_cast<std::size_t>(width * height * 4), 255);
        return {pixels.data(), width, height, width * 4, PixelFormat::rgba};
    }

    std::vector<std::uint8_t> pixels;
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    ChartOCRPass pass{{recognizer, scaler}};
};

TEST_F(ChartOCRPassTest, MissRunsTheChartLabelRequestOnceAndKeepsItsTexts) {
    recognizer.scriptLines({{"+12.50 USD", 0.75, 0.25, 0.5, 0.125, 0.03}, {"ESZ4", 0.5, 0.01, 0.9, 0.05, 0.04}});
    const std::vector<ChartOCRCandidate> first = pass.rawCandidates(image(40, 20), "whole");

    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].text, "ESZ4");  // reading order, top first
    ChartOCRCandidate label;
    label.text = "+12.50 USD";
    label.confidence = 0.75;
    label.x = 0.25;
    label.y = 0.5;
    label.width = 0.125;
    label.height = 0.03;
    EXPECT_EQ(first[1], label);
    EXPECT_EQ(pass.visionPasses(), 1);
    ASSERT_EQ(recognizer.calls().size(), 1u);
    // For this 20-pixel-high image the requested minimum text height is 0.007.
    EXPECT_EQ(recognizer.calls()[0].settings, TextRecognitionSettings::chartLabels(0.007f));

    // The same key at the same size is answered from the pass, whatever the recogniser would say now.
    recognizer.setDefaultLines({{"other", 0.9, 0, 0, 1, 0.5}});
    EXPECT_EQ(pass.rawCandidates(image(40, 20), "whole"), first);
    EXPECT_EQ(pass.visionPasses(), 1);
    EXPECT_EQ(recognizer.calls().size(), 1u);
}

TEST_F(ChartOCRPassTest, KeyAndSizeTogetherNameAResult) {
    recognizer.setDefaultLines({{"text", 0.9, 0, 0, 1, 0.5}});
    pass.rawCandidates(image(40, 20), "whole");
    pass.rawCandidates(image(41, 20), "whole");
    pass.rawCandidates(image(40, 21), "whole");
    pass.rawCandidates(image(40, 20), "pane:0-40");
    pass.rawCandidates(image(40, 20), "pane:0-40");
    // Five calls use four distinct key@size strings; the repeated pane:0-40 at 40 × 20 is a hit.
    EXPECT_EQ(pass.visionPasses(), 4);
    EXPECT_EQ(recognizer.calls().size(), 4u);
}

TEST_F(ChartOCRPassTest, FailureIsPassedOnAndNotKept) {
    recognizer.scriptFailure("engine gone");
    recognizer.scriptLines({{"+1.00 USD", 0.9, 0.1, 0.1, 0.2, 0.05}});
    // The failure passes through the pass, and no run is counted.
    EXPECT_THROW(pass.rawCandidates(image(40, 20), "whole"), PlatformError);
    EXPECT_EQ(pass.visionPasses(), 0);

    // Nothing was stored by the failed run, so the retry reaches the recogniser again.
    const std::vector<ChartOCRCandidate> retried = pass.rawCandidates(image(40, 20), "whole");
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].text, "+1.00 USD");
    EXPECT_EQ(pass.visionPasses(), 1);
}

TEST_F(ChartOCRPassTest, PaneSplitIsKeptForOneFrameSize) {
    EXPECT_FALSE(pass.panes(1000, 400));
    const std::vector<PixelFrame::PaneBounds> split{{0, 500}, {502, 1000}};
    pass.storePanes(1000, 400, split);
    EXPECT_EQ(pass.panes(1000, 400), split);
    // A difference of a single pixel in either dimension misses.
    EXPECT_FALSE(pass.panes(1000, 401));
    EXPECT_FALSE(pass.panes(999, 400));
}

}  // namespace
}  // namespace halvex
