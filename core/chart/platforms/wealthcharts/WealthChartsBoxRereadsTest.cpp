/*
 * Tests the box reread helpers against a blank 400 by 200 frame, a fake scaler and a fake
 * recogniser whose scripted lines answer its calls in turn before its default lines take over. The
 * recogniser's call count shows how many crops were read.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsBoxRereads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex::wealthcharts {
namespace {

// A box of a quarter of the frame's width and a tenth of its height at (x, 0.5), and its text.
ChartOCRCandidate boxed(const std::string& text, double x, const char* role = "wc-position") {
    // The text starts 0.02 in from the box's left edge and 0.02 above its bottom. At 0.2 wide it
    // ends inside the 0.25-wide box, so it passes the in-box check of rereadBoxes.
    ChartOCRCandidate candidate;
    candidate.text = text;
    candidate.confidence = 0.8;
    candidate.x = x + 0.02;
    candidate.y = 0.52;
    candidate.width = 0.2;
    candidate.height = 0.06;
    candidate.visualRole = testing::visualRole(role);
    candidate.badgeRect = ChartNormalizedRect{x, 0.5, 0.25, 0.1};
    return candidate;
}

// A single recognised line; its 0.9 becomes the reread's confidence.
RecognizedTextLine readLine(const std::string& text) { return {text, 0.9, 0.1, 0.2, 0.8, 0.6}; }

class WealthChartsBoxRereads : public ::testing::Test {
protected:
    std::vector<ChartOCRCandidate> reread(const std::vector<ChartOCRCandidate>& candidates) {
        // With no pane, box coordinates are taken as whole-frame ones.
        return rereadBoxes(candidates, frame, std::nullopt, evidence, {recognizer, scaler});
    }

    PixelFrame frame = PixelPainter::blankFrame(400, 200, {255, 255, 255});
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    std::vector<std::string> evidence;
};

TEST(WealthChartsBoxTexts, OnlyTextsWithADigitOrAnOrderVerbAreWorthAProbe) {
    // «Selling» fails because the verb must be a whole word, «٣» passes as a non-ASCII numeral,
    // and the empty text has neither.
    const std::pair<const char*, bool> cases[] = {
        {"2 | +12.50pt", true}, {"Sell LMT", true}, {"stp", true}, {"٣", true},
        {"Volume", false},      {"Selling", false}, {"", false},
    };
    for (const auto& [text, worth] : cases) EXPECT_EQ(worthProbing(text), worth) << text;
}

TEST(WealthChartsBoxTexts, TextsInsideABoxAreThoseCentredInItFromLeftToRight) {
    ChartOCRCandidate right = boxed("+12.50pt", 0.2);
    right.x = 0.3;
    right.width = 0.1;
    ChartOCRCandidate left = boxed("2 |", 0.2);
    left.width = 0.05;
    ChartOCRCandidate outside = boxed("5000.00", 0.2);
    outside.x = 0.8;
    // The box runs from 0.2 to 0.45. left is centred at 0.245 and right at 0.35, so both are
    // inside; outside is centred at 0.9. The result is sorted by x, so left comes first though it
    // was given last.
    const auto found = inside({right, outside, left}, ChartNormalizedRect{0.2, 0.5, 0.25, 0.1});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "2 |");
    EXPECT_EQ(found[1].text, "+12.50pt");
}

TEST_F(WealthChartsBoxRereads, AnUnreadableBoxIsReadAgainFromItsInteriorAndItsTextsReplaced) {
    // The thin minus was lost: an unsigned amount is no position.
    recognizer.scriptLines({readLine("2 | 12.50pt")});  // the first height loses it again
    recognizer.scriptLines({readLine("2 | -12.50pt")});
    // Heights 48 then 64 are tried. The first scripted line is again unsigned and fails; the
    // second is a signed position and is accepted, hence two calls.
    ChartOCRCandidate text = boxed("2 | 12.50pt", 0.2);
    ChartOCRCandidate watermark = boxed("Volume", 0.6, "wc-no-box");
    // Without a badge the watermark is never reread and stays in place, ahead of the reread
    // appended at the end.
    watermark.badgeRect.reset();
    const auto texts = reread({text, watermark});

    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Volume");
    EXPECT_EQ(texts[1].text, "2 | -12.50pt");
    EXPECT_EQ(texts[1].visualRole, testing::visualRole("wc-position"));
    EXPECT_EQ(texts[1].badgeRect, text.badgeRect);
    EXPECT_NEAR(texts[1].confidence, 0.9, 1e-9);
    EXPECT_EQ(evidence, std::vector<std::string>{boxRereadTag});
    EXPECT_EQ(recognizer.calls().size(), 2u);
}

TEST_F(WealthChartsBoxRereads, ReadableBareAndSharedBoxesAreNotReadAgain) {
    recognizer.setDefaultLines({readLine("garbled")});
    ChartOCRCandidate sharing = boxed("LMT", 0.3, "wc-limit");
    sharing.x = 0.45;
    const std::vector<ChartOCRCandidate> candidates{
        boxed("1 | +2.50pt", 0.0),          // already reads as a position
        boxed("2", 0.6, "wc-position"),     // a bare number
        boxed("Sell 1", 0.3, "wc-limit"),   // unreadable: one reread (three heights)
        sharing,                            // the same box: not again
        boxed("Sell 1 | Lmt", 0.6, "wc-ambiguous"),
        boxed("Buy 1 Stop", 0.7, "wc-no-box"),
    };
    // Only the limit box at 0.3 is cropped, and every height reads «garbled», so nothing is
    // replaced. The readable position and the bare number are skipped without a call, the sharing
    // text's box is already handled, and the ambiguous and no-box rows cost no calls either.
    EXPECT_EQ(reread(candidates), candidates);
    EXPECT_EQ(recognizer.calls().size(), rereadTextHeights.size());
    EXPECT_TRUE(evidence.empty());
}

TEST_F(WealthChartsBoxRereads, AtMostThreeBoxesAreReadAgainPerPass) {
    recognizer.setDefaultLines({readLine("garbled")});
    std::vector<ChartOCRCandidate> candidates;
    for (const double x : {0.0, 0.25, 0.5, 0.75}) {
        ChartOCRCandidate candidate = boxed("Sell 1", x, "wc-stop");
        // Just under the 0.25 spacing, so neighbouring boxes do not touch and each counts as its
        // own box.
        candidate.badgeRect->width = 0.24;
        candidates.push_back(candidate);
    }
    EXPECT_EQ(reread(candidates), candidates);
    // Three boxes each fail at all three heights; the fourth is never tried.
    EXPECT_EQ(recognizer.calls().size(), boxRereadsPerPass * rereadTextHeights.size());
}

TEST_F(WealthChartsBoxRereads, ThePositionsBoxIsReadFirstAndBoxesWithoutANumberNotAtAll) {
    // The order panel's outlined buttons and other boxes come before the position's in the texts.
    recognizer.setDefaultLines({readLine("garbled")});
    recognizer.scriptLines({readLine("2 | -12.50pt")});
    ChartOCRCandidate button = boxed("BUY LMT", 0.0, "wc-limit-unlined");
    button.y = 0.12;
    // Moved to the top of the frame so that its box overlaps none of the others.
    button.badgeRect->y = 0.1;
    std::vector<ChartOCRCandidate> candidates{button};
    for (const double x : {0.0, 0.25, 0.5}) {
        ChartOCRCandidate order = boxed("Sell 1", x, "wc-stop");
        order.badgeRect->width = 0.24;
        candidates.push_back(order);
    }
    ChartOCRCandidate position = boxed("2 | 12.50pt", 0.75);
    // Narrowed so that it ends at 0.99 and does not touch the order box ending at 0.74.
    position.badgeRect->width = 0.24;
    candidates.push_back(position);

    const auto texts = reread(candidates);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.text == "2 | -12.50pt"; }));
    // The position at its first height, then two of the orders at every height; the button never.
    EXPECT_EQ(recognizer.calls().size(), 1 + (boxRereadsPerPass - 1) * rereadTextHeights.size());
    // The position comes first by rank; the button then leads the rest because it came first in
    // the input.
    EXPECT_EQ(rereadOrder(candidates).front().text, "2 | 12.50pt");
    EXPECT_EQ(rereadOrder(candidates)[1].text, "BUY LMT");
}

}  // namespace
}  // namespace halvex::wealthcharts
