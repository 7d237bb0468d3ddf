/*
 * Tests enrich on painted label scenes. A stub badge reader records the badge and text rectangles
 * it receives and returns a chosen quantity, so each case can check whether the digits were read.
 * The cases cover the active role and its side, the unlined role below a coverage of 0.2, the
 * hint's sign taken from the badge side, the badge rectangle, the cleared rejection reason, and
 * the rejection of a box too wide to be a badge. Texts not worth probing come back unchanged, and
 * the last test goes through TradingViewProfile.
 */
#include "core/chart/platforms/tradingview/TradingViewCandidateEnricher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/platforms/tradingview/TradingViewProfile.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex::tradingview {
namespace {

using Color = PixelPainter::Color;

constexpr Color white = Color::hex(0xffffff);
constexpr Color textInk = Color::hex(0x131722);
constexpr Color longBlue = Color::hex(0x2962ff);
constexpr Color shortRed = Color::hex(0xf23645);
constexpr Color orderOrange = Color::hex(0xff9800);

// A 25 × 24 badge; the text starts 7 columns to its right.
constexpr PixelRect kBadge{600, 290, 625, 314};
constexpr PixelRect kText{632, 294, 690, 310};

// A position label: a filled badge, the text right of it, and the position line running left of
// the badge over its last `lineColumns` columns. The line's stretch is six heights of this 24-row
// badge, 144 columns, so 27 columns cover 0.19 of it and 29 columns 0.2.
PixelFrame labelScene(Color badgeColor, std::int64_t lineColumns) {
    PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
    PixelPainter painter(frame);
    // Row 302 is the middle row of the badge (290…314). Zero columns draws no line at all.
    if (lineColumns > 0) painter.horizontalLine(302, kBadge.minX - lineColumns, kBadge.minX, badgeColor);
    painter.badge(kBadge, badgeColor);
    painter.textNoise(kText, textInk, 7);
    return frame;
}

// The rectangle is stored normalised, so the enricher's pixelBounds is the reference for the text
// bounds the reader receives, not kText itself.
ChartOCRCandidate textAt(const PixelFrame& frame, const std::string& text, const PixelRect& bounds = kText) {
    ChartOCRCandidate candidate;
    candidate.text = text;
    candidate.confidence = 0.9;
    const ChartNormalizedRect rect = frame.normalizedRect(bounds);
    candidate.x = rect.x;
    candidate.y = rect.y;
    candidate.width = rect.width;
    candidate.height = rect.height;
    return candidate;
}

class TradingViewCandidateEnricherTest : public ::testing::Test {
protected:
    struct ReaderCall {
        PixelRect badge;
        PixelRect text;
    };

    // Shadows the free enrich so that each case passes its reader quantity. The lambda captures
    // quantity by value and the rest by reference.
    ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, std::optional<double> quantity) {
        return tradingview::enrich(candidate, frame, tools,
                                           [&, quantity](const PixelFrame& read, const PixelRect& badge,
                                                         const PixelRect& text, const ChartRecognitionTools&) {
                                               // The reader must receive the very frame that was
                                               // probed, not a copy.
                                               EXPECT_EQ(&read, &frame);
                                               calls.push_back({badge, text});
                                               return quantity;
                                           });
    }

    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    // The tools are only handed through to the reader, and the stub ignores them.
    ChartRecognitionTools tools{recognizer, scaler};
    std::vector<ReaderCall> calls;
};

// The hint is the badge side times the absolute quantity, so -2 on a long badge gives 2. A zero
// reading gives no hint even though the reader was called. Coverage below 0.2 marks the role
// unlined and skips reading. A quantity already in the text also skips reading.
TEST_F(TradingViewCandidateEnricherTest, BadgeRoleLineAndQuantityHint) {
    const struct {
        const char* name;
        const char* text;
        Color badge;
        std::int64_t lineColumns;
        std::optional<double> badgeQuantity;
        const char* role;
        bool readsBadge;
        std::optional<double> hint;
    } cases[] = {
        {"long label with its line", "+12.50 USD", longBlue, 600, 3, "active-long", true, 3},
        {"short label with its line", "-12.50 USD", shortRed, 600, 3, "active-short", true, -3},
        {"the badge's side wins over a signed reading", "-12.50 USD", shortRed, 600, -2, "active-short", true, -2},
        {"a negative reading on a long badge", "+12.50 USD", longBlue, 600, -2, "active-long", true, 2},
        {"coverage 0.19 is unlined and not read", "+12.50 USD", longBlue, 27, 3, "active-long-unlined", false, std::nullopt},
        {"coverage 0.20 is lined", "+12.50 USD", longBlue, 29, 3, "active-long", true, 3},
        {"no line at all", "-12.50 USD", shortRed, 0, 3, "active-short-unlined", false, std::nullopt},
        {"quantity read as text: no badge digits", "1 +12.50 USD", longBlue, 600, 3, "active-long", false, std::nullopt},
        {"badge digits read zero", "+12.50 USD", longBlue, 600, 0, "active-long", true, std::nullopt},
        {"badge digits unreadable", "+12.50 USD", longBlue, 600, std::nullopt, "active-long", true, std::nullopt},
        {"near-miss unit is probed", "+12.50 USO", longBlue, 600, 1, "active-long", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const PixelFrame frame = labelScene(c.badge, c.lineColumns);
        const ChartOCRCandidate raw = textAt(frame, c.text);
        const ChartOCRCandidate enriched = enrich(raw, frame, c.badgeQuantity);

        EXPECT_EQ(enriched.visualRole, testing::visualRole(c.role));
        EXPECT_EQ(enriched.quantityHint, c.hint);
        // The badge rectangle is kept even when the role is unlined and no digits are read.
        EXPECT_EQ(enriched.badgeRect, frame.normalizedRect(kBadge));
        EXPECT_EQ(enriched.text, raw.text);
        EXPECT_EQ(enriched.rect(), raw.rect());
        ASSERT_EQ(calls.size(), c.readsBadge ? 1u : 0u);
        if (c.readsBadge) {
            EXPECT_EQ(calls[0].badge, kBadge);
            EXPECT_EQ(calls[0].text, frame.pixelBounds(raw.rect()));
        }
    }
}

TEST_F(TradingViewCandidateEnricherTest, TextsWithoutAFilledBadge) {
    const struct {
        const char* name;
        std::optional<Color> chip;
        const char* role;
    } cases[] = {
        {"nothing beside the text", std::nullopt, "no-badge"},
        {"an order chip", orderOrange, "unfilled-order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
        if (c.chip) PixelPainter(frame).fillRect(kBadge, *c.chip);
        PixelPainter(frame).textNoise(kText, textInk, 7);
        ChartOCRCandidate raw = textAt(frame, "+12.50 USD");
        // Any probed text has its rejection reason cleared, whatever the role comes out as.
        raw.rejectionReason = "stale";
        const ChartOCRCandidate enriched = enrich(raw, frame, 3);
        EXPECT_EQ(enriched.visualRole, testing::visualRole(c.role));
        EXPECT_FALSE(enriched.badgeRect);
        EXPECT_FALSE(enriched.quantityHint);
        EXPECT_FALSE(enriched.rejectionReason);
        EXPECT_TRUE(calls.empty());
    }
}

// The recogniser read the take-profit and stop-loss buttons left of the badge into the label's
// line, and a bar between quantity and amount: the box starts well left of the badge.
TEST_F(TradingViewCandidateEnricherTest, ABadgeInsideABoxThatStartsAtTheButtonsIsFound) {
    // The text "3 | +" has a bar between quantity and sign, so it holds no quantity. Because the
    // text looks like a P&L, the enricher probes a second time, as if the badge stood inside the
    // box.
    const PixelRect box{540, 294, 690, 310};  // from the buttons, 60 columns left of the badge
    const PixelFrame frame = labelScene(longBlue, 600);
    const ChartOCRCandidate enriched = enrich(textAt(frame, "TP SL 3 | +12.50 USD x", box), frame, 3);
    EXPECT_EQ(enriched.visualRole, testing::visualRole("active-long"));
    EXPECT_EQ(enriched.badgeRect, frame.normalizedRect(kBadge));
    EXPECT_EQ(enriched.quantityHint, 3);

    // Without a badge in the box the label stays unconfirmed.
    PixelFrame bare = PixelPainter::blankFrame(1000, 600, white);
    PixelPainter(bare).textNoise(box, textInk, 7);
    const ChartOCRCandidate unconfirmed = enrich(textAt(bare, "TP SL 3 | +12.50 USD x", box), bare, 3);
    EXPECT_EQ(unconfirmed.visualRole, testing::visualRole("no-badge"));
    EXPECT_FALSE(unconfirmed.badgeRect);
}

// A watchlist row right of the price axis sits beside the position's price tag, which the position
// line runs into just like a badge; only the tag's shape (as wide as the axis column) tells them apart.
TEST_F(TradingViewCandidateEnricherTest, APriceTagOnTheAxisIsNotABadge) {
    const struct {
        const char* name;
        std::int64_t boxWidth;  // the filled box is 24 rows high
        const char* role;
    } cases[] = {
        {"price tag spanning the axis column", 80, "ambiguous-colored-label"},
        {"widest real badge, a fractional size", 44, "active-long"},
        {"one-digit badge", 25, "active-long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelRect box{700 - c.boxWidth, 290, 700, 314};
        const PixelRect row{706, 294, 790, 310};
        PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
        PixelPainter painter(frame);
        painter.horizontalLine(302, 0, box.minX, longBlue);
        painter.badge(box, longBlue);
        painter.textNoise(row, textInk, 7);

        // "USD" and "%" with the signed "-0.82" make the row look like a P&L, so it is probed.
        const ChartOCRCandidate enriched = enrich(textAt(frame, "ETHUSD 3093.10 -0.82%", row), frame, 3);
        EXPECT_EQ(enriched.visualRole, testing::visualRole(c.role));
        const bool badge = std::string(c.role) == "active-long";
        EXPECT_EQ(enriched.badgeRect, badge ? std::optional(frame.normalizedRect(box)) : std::nullopt);
    }
}

TEST_F(TradingViewCandidateEnricherTest, TextsNotWorthProbingComeBackUnchanged) {
    const PixelFrame frame = labelScene(longBlue, 600);
    // "Buy" has no digit. "US" is two letters and "ESZ" differs from every near-miss unit by two
    // or more letters, so none of these is probed.
    for (const char* text : {"Buy", "12.50 US", "ESZ4"}) {
        ChartOCRCandidate raw = textAt(frame, text);
        raw.visualRole = testing::visualRole("wc-stop");
        raw.rejectionReason = "kept";
        // The early return hands back the candidate as it came, with its role and rejection reason
        // intact.
        EXPECT_EQ(enrich(raw, frame, 3), raw) << text;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(TradingViewCandidateEnricherTest, TheTradingViewProfileRefinesWithTheSameProbe) {
    const PixelFrame frame = labelScene(shortRed, 600);
    // "1 -12.50" already holds the quantity, so no badge digits are read and the fake tools are
    // never used.
    const ChartOCRCandidate enriched = TradingViewProfile().enrich(textAt(frame, "1 -12.50 USD"), frame, tools);
    EXPECT_EQ(enriched.visualRole, testing::visualRole("active-short"));
    EXPECT_EQ(enriched.badgeRect, frame.normalizedRect(kBadge));
}

}  // namespace
}  // namespace halvex::tradingview
