/*
 * Checks the TradingView label rereads: finding located position labels among OCR candidates,
 * moving rectangles into a pane of a multi-pane layout, keeping readable tokens, merging a reread
 * into the candidates, reading the full-height grey column strip beside a badge, and the
 * full-resolution reread that ties these together. Each scene is a white 1024 × 512 frame holding
 * a blue long badge, its position line and its label. Fake recognizers record every call (size,
 * format, settings) and answer with scripted lines. The tests therefore pin down which areas are
 * read, in what order, how often, and which evidence tag is recorded.
 */
#include "core/chart/platforms/tradingview/TradingViewLabelRereads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/reading/FakeImageKeepingRecognizer.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex::tradingview {
namespace {

using Color = PixelPainter::Color;
using Order = PixelFrame::ChannelOrder;

constexpr Color white = Color::hex(0xffffff);
// Fill of the long badge and of its position line in every painted scene; the background stays
// white.
constexpr Color longBlue = Color::hex(0x2962ff);

// Frames are 1024 × 512 so that pixel edges are exact binary fractions. The column strip of such a
// frame runs from row ⌊512 × 0.06⌋ = 30 to row ⌊512 × 0.94⌋ = 481.
constexpr std::int64_t frameWidth = 1024;
constexpr std::int64_t frameHeight = 512;
// Only the rows count: lineIn uses just the height, 481 − 30 = 451, and maxY, so the single column
// is never read.
constexpr PixelRect stripRows{0, 30, 1, 481};

// Evidence tags that readLabelsAtFullResolution appends: one when the column strip's reading is
// adopted, the other when a magnified crop's reading is adopted.
constexpr const char* columnTag = "full-resolution-label-column";
constexpr const char* targetedTag = "targeted-label-reread";

// Every synthetic candidate gets confidence 0.9; the role is a visual role name and stays empty
// for plain texts.
ChartOCRCandidate text(const std::string& value, double x, double y, double width, double height,
                       std::optional<std::string> role = std::nullopt) {
    return testing::ocrCandidate(value, x, y, width, height, 0.9, std::move(role));
}

// A recognised line over columns 2 %…98 % of `area` and the frame rows [minRow, maxRow), in the
// area's normalised coordinates (origin bottom left).
RecognizedTextLine lineIn(const PixelRect& area, std::int64_t minRow, std::int64_t maxRow, const std::string& value) {
    // Rows count downward from the top while y counts up from the bottom, so y is the distance
    // from maxRow to the area's bottom edge. For the strip rows 300…316: y = (481 − 316) / 451 =
    // 165/451 and height = 16/451.
    const auto height = static_cast<double>(area.height());
    return {value, 0.9, 0.02, static_cast<double>(area.maxY - maxRow) / height, 0.96,
            static_cast<double>(maxRow - minRow) / height};
}

// The default rows 300…316 are those of the default badge and label, so a strip line lands on the
// label's row.
RecognizedTextLine stripLine(const std::string& value, std::int64_t minRow = 300, std::int64_t maxRow = 316) {
    return lineIn(stripRows, minRow, maxRow, value);
}

// A long position's badge with its solid position line and the P&L text beside it.
struct Scene {
    PixelFrame frame;
    // Pixel rects are minX, minY, maxX, maxY: a 20 × 16 badge, and an 80-column label starting at
    // its right edge.
    PixelRect badge{400, 300, 420, 316};
    PixelRect label{420, 300, 500, 316};

    // normalizedRect flips rows into bottom-left coordinates, so the default label's y is 1 −
    // 316/512.
    ChartNormalizedRect badgeRect() const { return frame.normalizedRect(badge); }
    ChartNormalizedRect labelRect() const { return frame.normalizedRect(label); }
    // The P&L text as the scan read it, on its badge, without a quantity.
    ChartOCRCandidate labelCandidate(const std::string& value = "+125.50 USD",
                                     const std::string& role = "active-long") const {
        const ChartNormalizedRect rect = labelRect();
        ChartOCRCandidate candidate = text(value, rect.x, rect.y, rect.width, rect.height, role);
        // The badge rect is what lets locatedLabels treat this text as a located label.
        candidate.badgeRect = badgeRect();
        return candidate;
    }
};

// Whichever badge is passed, the label starts at its right edge, shares its rows and is 80 columns
// wide.
Scene longScene(bool positionLine = true, PixelRect badge = {400, 300, 420, 316}) {
    Scene scene{PixelPainter::blankFrame(frameWidth, frameHeight, white), badge,
                {badge.maxX, badge.minY, badge.maxX + 80, badge.maxY}};
    PixelPainter painter(scene.frame);
    painter.fillRect(badge, longBlue);
    // The position line runs along the badge's middle row, 308 for the default badge, from column
    // 0 to the badge's left edge; without it the badge is not found again in the frame.
    if (positionLine) painter.horizontalLine((badge.minY + badge.maxY) / 2, 0, badge.minX, longBlue);
    return scene;
}

// mergeReread gives the token it tags both a badge rect and a visual role, so the first candidate
// with both is the token that stands for the reread label.
const ChartOCRCandidate* taggedToken(const std::vector<ChartOCRCandidate>& candidates) {
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [](const ChartOCRCandidate& c) { return c.badgeRect && c.visualRole; });
    return found == candidates.end() ? nullptr : &*found;
}

// The position the detector classifies from the candidates, nullopt when none is settled; it tells
// a failed reread from one that fixes the position.
std::optional<double> classifiedPosition(const std::vector<ChartOCRCandidate>& candidates) {
    return tradingview::classifyDetailed(candidates, 0, true).observation.position;
}

// MARK: located labels, pane coordinates, readable tokens

TEST(LocatedLabels, OnlyActiveRolesWithAFilledBadgeAreLocated) {
    // side is 1 for a long, −1 for a short, and nullopt when no label may be located.
    struct Case {
        const char* role;
        std::optional<ChartNormalizedRect> badge;
        std::optional<std::int64_t> side;
    };
    const ChartNormalizedRect badge{0.4, 0.5, 0.02, 0.03};
    // Unlined roles, an unfilled order, a missing badge and a badge of zero width or zero height
    // each yield no label; only the active long and short roles on a badge with area are located.
    const std::vector<Case> cases{
        {"active-long", badge, 1},
        {"active-short", badge, -1},
        {"active-long-unlined", badge, std::nullopt},
        {"active-short-unlined", badge, std::nullopt},
        {"unfilled-order", badge, std::nullopt},
        {"active-long", std::nullopt, std::nullopt},
        {"active-long", ChartNormalizedRect{0.4, 0.5, 0.0, 0.03}, std::nullopt},
        {"active-short", ChartNormalizedRect{0.4, 0.5, 0.02, 0.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        ChartOCRCandidate candidate = text("+1.00 USD", 0.42, 0.5, 0.1, 0.03, c.role);
        candidate.badgeRect = c.badge;
        // The plain "Vol" text beside each candidate has neither role nor badge and never becomes
        // a label.
        const auto labels = locatedLabels({text("Vol", 0.1, 0.9, 0.05, 0.02), candidate});
        if (!c.side) {
            EXPECT_TRUE(labels.empty()) << c.role;
            continue;
        }
        ASSERT_EQ(labels.size(), 1u) << c.role;
        // A located label carries the badge, the text's own rect, the role and the side.
        EXPECT_EQ(labels[0], (LocatedLabel{*c.badge, candidate.rect(), *testing::visualRole(c.role), *c.side})) << c.role;
    }
}

TEST(Relative, ConvertsIntoThePaneOnlyForAMultiPaneLayout) {
    ChartOCRCandidate candidate = text("+1.00 USD", 0.6, 0.5, 0.1, 0.03, "active-long");
    candidate.badgeRect = ChartNormalizedRect{0.58, 0.49, 0.02, 0.04};
    struct Case {
        const char* name;
        std::optional<ChartPane> pane;
        bool converts;
    };
    // The converting pane is the right half of a two-pane layout, frame columns 0.5…1.0. With no
    // pane, a single pane or a pane of zero width, rects come back unchanged.
    const std::vector<Case> cases{
        {"no pane", std::nullopt, false},
        {"a single pane", ChartPane{0, 1, 0.5, 1.0}, false},
        {"a pane without width", ChartPane{1, 2, 0.5, 0.5}, false},
        {"the right pane of two", ChartPane{1, 2, 0.5, 1.0}, true},
    };
    for (const Case& c : cases) {
        const auto converted = relative(std::vector<ChartOCRCandidate>{candidate}, c.pane);
        ASSERT_EQ(converted.size(), 1u) << c.name;
        if (!c.converts) {
            EXPECT_EQ(converted[0], candidate) << c.name;
            EXPECT_EQ(relative(candidate.rect(), c.pane), candidate.rect()) << c.name;
            continue;
        }
        ChartOCRCandidate expected = candidate;
        // Pane x = (0.6 − 0.5) / 0.5 = 0.2 and width = 0.1 / 0.5 = 0.2; the badge goes from x
        // 0.58, 0.02 wide, to x 0.16, 0.04 wide. Only horizontal values change.
        expected.x = 0.2;
        expected.width = 0.2;
        expected.badgeRect = ChartNormalizedRect{0.16, 0.49, 0.04, 0.04};
        EXPECT_NEAR(converted[0].x, expected.x, 1e-12);
        EXPECT_NEAR(converted[0].width, expected.width, 1e-12);
        EXPECT_NEAR(converted[0].badgeRect->x, expected.badgeRect->x, 1e-12);
        EXPECT_NEAR(converted[0].badgeRect->width, expected.badgeRect->width, 1e-12);
        // Copying the converted horizontal values lets the exact comparison check every other
        // field without float rounding in the way.
        expected.x = converted[0].x;
        expected.width = converted[0].width;
        expected.badgeRect = converted[0].badgeRect;
        EXPECT_EQ(converted[0], expected) << "y, height and the rest stay";
        const ChartNormalizedRect rect = relative(candidate.rect(), c.pane);
        EXPECT_NEAR(rect.x, 0.2, 1e-12);
        EXPECT_NEAR(rect.width, 0.2, 1e-12);
        EXPECT_EQ(rect.y, 0.5);
        EXPECT_EQ(rect.height, 0.03);
    }
}

TEST(KeepReadable, AmountsFirstThenTheBareNumbersOnTheirRows) {
    // Amounts come first in input order, then bare numbers whose rows overlap some amount's row.
    // Text that is no number and a price on no amount's row are dropped. The "7" spans 0.53…0.55
    // and only touches the top of the first amount's 0.50…0.53 row, so touching does not count as
    // sharing it.
    const std::vector<ChartOCRCandidate> tokens{
        text("2", 0.40, 0.505, 0.01, 0.02),          // on the first amount's row
        text("+125.50 USD", 0.42, 0.50, 0.08, 0.03),
        text("SL", 0.52, 0.50, 0.02, 0.03),          // not a number
        text("4487.75", 0.95, 0.35, 0.04, 0.02),     // a price on no amount's row
        text("4,500", 0.30, 0.21, 0.03, 0.02),       // on the second amount's row
        text("−40.29 EUR", 0.35, 0.20, 0.08, 0.03),
        text("7", 0.60, 0.53, 0.01, 0.02),           // touches the first amount's top edge only
    };
    std::vector<std::string> kept;
    for (const auto& token : keepReadable(tokens)) kept.push_back(token.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"+125.50 USD", "−40.29 EUR", "2", "4,500"}));

    // Without any amount, even a bare number on the same row is not kept, so the result is empty.
    EXPECT_TRUE(keepReadable({text("2", 0.4, 0.5, 0.01, 0.03), text("4500.25", 0.5, 0.5, 0.05, 0.03)}).empty());
}

// MARK: merging a reread

TEST(MergeReread, ReplacesTheAreaAndTagsOnlyTheFirstTokenAtTheBadge) {
    const ChartNormalizedRect badge{0.4, 0.5, 0.02, 0.03};
    // The replaced area spans x 0.38…0.68 and y 0.48…0.55. The misread amount at 0.45…0.55 lies
    // inside it and is removed, while the price starting at 0.68 only touches the right edge and
    // survives.
    const ChartNormalizedRect replaced{0.38, 0.48, 0.30, 0.07};
    const std::vector<ChartOCRCandidate> candidates{
        text("Vol 3.12K", 0.1, 0.1, 0.1, 0.03),
        text("+125.5O USD", 0.45, 0.5, 0.1, 0.03, "active-long"),  // inside: replaced
        text("4500.25", 0.68, 0.5, 0.05, 0.03),                     // touches the right edge: kept
    };
    // Near the badge are the +125.50 USD at 0.43 and the 2 at 0.405, and only the 2 is tagged. The
    // a and b at 0.60 lie past three badge widths.
    const std::vector<ChartOCRCandidate> tokens{
        text("+125.50 USD", 0.43, 0.5, 0.08, 0.03),  // also near the badge, but not the first
        text("a", 0.60, 0.5, 0.01, 0.03),
        text("2", 0.405, 0.5, 0.01, 0.03),
        text("b", 0.60, 0.5, 0.01, 0.03),
    };
    int calls = 0;
    // The callback supplies the quantity hint; the count shows it is asked once, for the tagged
    // token only.
    const auto merged = mergeReread(tokens, candidates, replaced, badge, *testing::visualRole("active-long"),
                                    [&]() -> std::optional<double> {
        ++calls;
        return 2.0;
    });

    std::vector<std::string> order;
    for (const auto& candidate : merged) order.push_back(candidate.text);
    // Kept candidates keep their order and come first, then the tagged token, then the other
    // tokens in their own order.
    EXPECT_EQ(order, (std::vector<std::string>{"Vol 3.12K", "4500.25", "2", "+125.50 USD", "a", "b"}));
    EXPECT_EQ(merged[0], candidates[0]);
    EXPECT_EQ(merged[1], candidates[2]);

    ChartOCRCandidate expectedTagged = tokens[2];
    // The tagged token is stretched left to the badge's x and keeps its right edge at 0.415, so
    // its width becomes 0.015.
    expectedTagged.x = 0.4;
    expectedTagged.width = 0.405 + 0.01 - 0.4;
    expectedTagged.visualRole = testing::visualRole("active-long");
    expectedTagged.badgeRect = badge;
    expectedTagged.quantityHint = 2.0;
    EXPECT_NEAR(merged[2].width, expectedTagged.width, 1e-12);
    expectedTagged.width = merged[2].width;
    EXPECT_EQ(merged[2], expectedTagged);
    EXPECT_EQ(merged[3], tokens[0]);
    EXPECT_EQ(calls, 1);
}

TEST(MergeReread, ATokenSitsAtTheBadgeWithinThreeBadgeWidthsOnItsRow) {
    const ChartNormalizedRect badge{0.4, 0.5, 0.02, 0.03};
    struct Case {
        const char* name;
        ChartOCRCandidate token;
        bool tagged;
    };
    // The badge starts at 0.40 and is 0.02 wide, so three badge widths reach 0.46: a token
    // starting at 0.46 counts and one at 0.461 does not. A token whose row only touches the
    // badge's top edge stays untagged, as does one that ends before the badge starts.
    const std::vector<Case> cases{
        {"overlapping the badge", text("+1.00 USD", 0.41, 0.5, 0.08, 0.03), true},
        {"three widths to the right", text("+1.00 USD", 0.46, 0.5, 0.08, 0.03), true},
        {"beyond three widths", text("+1.00 USD", 0.461, 0.5, 0.08, 0.03), false},
        {"on the right but another row", text("+1.00 USD", 0.43, 0.53, 0.08, 0.03), false},
        {"left of the badge, apart", text("+1.00 USD", 0.35, 0.5, 0.04, 0.03), false},
    };
    for (const Case& c : cases) {
        // The badge also serves as the replaced area and there are no candidates, so the one token
        // is all that comes back.
        const auto merged = mergeReread({c.token}, {}, badge, badge, *testing::visualRole("active-long"), {});
        ASSERT_EQ(merged.size(), 1u) << c.name;
        EXPECT_EQ(merged[0].visualRole.has_value(), c.tagged) << c.name;
        if (!c.tagged) continue;
        // A tagged token starts at the badge's x and keeps its right edge, y and height.
        EXPECT_EQ(merged[0].x, 0.4) << c.name;
        EXPECT_NEAR(merged[0].x + merged[0].width, c.token.x + c.token.width, 1e-12) << c.name;
        EXPECT_EQ(merged[0].y, c.token.y) << c.name;
        EXPECT_EQ(merged[0].height, c.token.height) << c.name;
    }
}

TEST(MergeReread, TheQuantityHintFollowsTheRoleUnlessTheTextHoldsTheQuantity) {
    struct Case {
        const char* role;
        const char* text;
        std::optional<double> quantity;
        std::optional<double> hint;
        int calls;
    };
    // Long roles make the hint the quantity's size and short roles its negative, so −2 on a long
    // gives 2 and 2 on a short gives −2. An unfilled order never asks for a quantity, and a
    // missing or zero quantity leaves no hint. A text that already begins with a quantity, as in
    // the last two cases, gets no hint and the callback is not called.
    const std::vector<Case> cases{
        {"active-long", "+125.50 USD", 2, 2, 1},
        {"active-long", "+125.50 USD", -2, 2, 1},
        {"active-short", "+125.50 USD", 2, -2, 1},
        {"active-long-unlined", "+125.50 USD", 3, 3, 1},
        {"active-short-unlined", "+125.50 USD", 3, -3, 1},
        {"unfilled-order", "+125.50 USD", 2, std::nullopt, 0},
        {"active-long", "+125.50 USD", std::nullopt, std::nullopt, 1},
        {"active-long", "+125.50 USD", 0, std::nullopt, 1},
        {"active-long", "2 +125.50 USD", 5, std::nullopt, 0},
        {"active-short", "1,5 - $ 40", 5, std::nullopt, 0},
    };
    const ChartNormalizedRect badge{0.4, 0.5, 0.02, 0.03};
    for (const Case& c : cases) {
        ChartOCRCandidate token = text(c.text, 0.41, 0.5, 0.1, 0.03);
        // The stale hint and rejection reason show that merging replaces both: the hint becomes
        // the expected one, nullopt included, and the reason is cleared.
        token.quantityHint = 9;
        token.rejectionReason = "unknown";
        int calls = 0;
        const auto merged = mergeReread({token}, {}, badge, badge, *testing::visualRole(c.role), [&] {
            ++calls;
            return c.quantity;
        });
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].quantityHint, c.hint) << c.role << " " << c.text;
        EXPECT_EQ(merged[0].rejectionReason, std::nullopt) << c.role << " " << c.text;
        // The role is set even for the unfilled order, which gets no hint.
        EXPECT_EQ(merged[0].visualRole, testing::visualRole(c.role)) << c.role << " " << c.text;
        EXPECT_EQ(calls, c.calls) << c.role << " " << c.text;
    }
}

// MARK: the column strip

TEST(LabelColumnTokens, TheStripRunsThroughTheChartBesideTheBadge) {
    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        PixelRect badge;
        PixelRect label;
        std::optional<std::pair<std::int64_t, std::int64_t>> strip;
        // The minimum text height is 0.007 of the strip unless six pixels are less, as on the
        // 2000-row frame, whose strip runs over rows 120…1880 and gets 6/1760.
        float minimumTextHeight;
    };
    // The strip runs from half a row height left of the badge to one and a half row heights right
    // of the label, clamped to the frame. Beside the badge, 392…524 gives 132 columns; at the left
    // edge 0…127; at the right edge 972…1024 gives 52. In the fourth case the label's 24 rows set
    // the row height, and 388…536 gives 148. With 4-row badges, 398…506 gives 108. Strips of seven
    // columns or seven rows, and frames of over 6000 rows, are never read.
    const std::vector<Case> cases{
        {"beside the badge", 1024, 512, {400, 300, 420, 316}, {420, 300, 500, 316}, {{132, 451}}, 0.007f},
        {"at the left edge", 1024, 512, {3, 300, 23, 316}, {23, 300, 103, 316}, {{127, 451}}, 0.007f},
        {"at the right edge", 1024, 512, {980, 300, 1000, 316}, {1000, 300, 1020, 316}, {{52, 451}}, 0.007f},
        {"a taller label sets the row", 1024, 512, {400, 300, 420, 310}, {420, 296, 500, 320}, {{148, 451}}, 0.007f},
        {"a tall frame reads six-pixel text", 1024, 2000, {400, 900, 420, 916}, {420, 900, 500, 916},
         {{132, 1760}}, static_cast<float>(6.0 / 1760.0)},
        {"eight rows", 1024, 9, {400, 2, 420, 6}, {420, 2, 500, 6}, {{108, 8}}, 0.007f},
        {"seven columns", 1024, 512, {0, 300, 1, 301}, {0, 300, 1, 301}, std::nullopt, 0},
        {"seven rows", 1024, 8, {400, 2, 420, 6}, {420, 2, 500, 6}, std::nullopt, 0},
        {"taller than 6000 rows", 64, 7000, {10, 3000, 30, 3016}, {30, 3000, 50, 3016}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const PixelFrame frame = PixelPainter::blankFrame(c.width, c.height, white);
        FakeTextRecognizer recognizer;
        FakeGreyImageScaler scaler;
        // The blank frame gives the fake recognizer nothing to read, so no reading comes back; the
        // cases differ only in what was asked of the recognizer.
        EXPECT_FALSE(labelColumnTokens(frame, c.badge, c.label, {recognizer, scaler})) << c.name;
        const auto calls = recognizer.calls();
        if (!c.strip) {
            EXPECT_TRUE(calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(std::pair(calls[0].width, calls[0].height), *c.strip) << c.name;
        EXPECT_EQ(calls[0].format, PixelFormat::grey) << c.name;
        EXPECT_EQ(calls[0].settings, TextRecognitionSettings::chartLabels(c.minimumTextHeight)) << c.name;
    }
}

TEST(LabelColumnTokens, TheStripIsTheLuminanceInEitherChannelOrder) {
    // Both channel orders must give the same grey, so the strip follows the channel order the
    // frame declares.
    for (const Order order : {Order::rgba, Order::bgra}) {
        PixelFrame frame = PixelPainter::blankFrame(frameWidth, frameHeight, white, order);
        PixelPainter(frame).fillRect({450, 200, 460, 210}, Color{200, 100, 50});
        FakeImageKeepingRecognizer recognizer;
        FakeGreyImageScaler scaler;
        labelColumnTokens(frame, {400, 300, 420, 316}, {420, 300, 500, 316}, {recognizer, scaler});
        ASSERT_EQ(recognizer.images.size(), 1u);
        // The strip starts at column 392 and row 30.
        EXPECT_EQ(recognizer.images[0].at(455 - 392, 205 - 30), 124);  // 0.299 × 200 + 0.587 × 100 + 0.114 × 50
        // The white corner stays at full brightness.
        EXPECT_EQ(recognizer.images[0].at(0, 0), 255);
        EXPECT_EQ(scaler.calls(), 0) << "the strip is read at the size it was drawn";
    }
}

TEST(LabelColumnTokens, KeepsTheReadableTokensInFrameCoordinatesWithTheirRegion) {
    const PixelFrame frame = PixelPainter::blankFrame(frameWidth, frameHeight, white);
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    // Line x values are fractions of the 132-column strip: the amount spans 0.25…0.75 and the
    // quantity 0.0625…0.1875, both on the label's rows.
    RecognizedTextLine amount = stripLine("+125.50 USD");
    amount.x = 0.25;
    amount.width = 0.5;
    RecognizedTextLine quantity = stripLine("2");
    quantity.x = 0.0625;
    quantity.width = 0.125;
    // The Vol line at rows 50…60 is neither an amount nor on an amount's row, so only two tokens
    // remain.
    recognizer.scriptLines({stripLine("Vol 3.12K", 50, 60), amount, quantity});
    const auto reading = labelColumnTokens(frame, {400, 300, 420, 316}, {420, 300, 500, 316}, {recognizer, scaler});

    ASSERT_TRUE(reading);
    ASSERT_EQ(reading->tokens.size(), 2u);
    const ChartOCRCandidate& token = reading->tokens[0];
    EXPECT_EQ(token.text, "+125.50 USD");
    // Frame x = (392 + 0.25 × 132) / 1024 = 425/1024 and width = 66/1024; y and height return to
    // the label's rows 300…316.
    EXPECT_NEAR(token.x, (392 + 0.25 * 132) / 1024.0, 1e-12);
    EXPECT_NEAR(token.width, 0.5 * 132 / 1024.0, 1e-12);
    EXPECT_NEAR(token.y, 1 - 316 / 512.0, 1e-12);
    EXPECT_NEAR(token.height, 16 / 512.0, 1e-12);
    EXPECT_EQ(reading->tokens[1].text, "2");
    // The region runs from the leftmost kept token, the quantity, to the amount's right edge, on
    // the amount's rows.
    const ChartNormalizedRect region = reading->region;
    EXPECT_NEAR(region.x, reading->tokens[1].x, 1e-12);
    EXPECT_NEAR(region.maxX(), token.rect().maxX(), 1e-12);
    EXPECT_NEAR(region.y, token.y, 1e-12);
    EXPECT_NEAR(region.height, token.height, 1e-12);

    // With no amount among the lines, the bare price is not kept and no reading comes back.
    recognizer.scriptLines({stripLine("4500.25"), stripLine("Vol 3.12K", 50, 60)});
    EXPECT_FALSE(labelColumnTokens(frame, {400, 300, 420, 316}, {420, 300, 500, 316}, {recognizer, scaler}));
}

// MARK: rereading located labels

TEST(ReadLabelsAtFullResolution, LeavesTextsWithoutALocatedLabelAlone) {
    // An unlined role is never located, so no strip is read, nothing is recorded and the
    // candidates return as given.
    const Scene scene = longScene();
    FakeTextRecognizer recognizer;
    recognizer.setDefaultLines({stripLine("2 +125.50 USD")});
    FakeGreyImageScaler scaler;
    const std::vector<ChartOCRCandidate> candidates{scene.labelCandidate("+125.50 USD", "active-long-unlined"),
                                                    text("Vol 3.12K", 0.1, 0.9, 0.1, 0.03)};
    std::vector<std::string> evidence;
    EXPECT_EQ(readLabelsAtFullResolution(candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler}),
              candidates);
    EXPECT_TRUE(recognizer.calls().empty());
    EXPECT_TRUE(evidence.empty());
}

TEST(ReadLabelsAtFullResolution, OnlyAnUnsettledReadingIsReadAgain) {
    const Scene scene = longScene();
    const ChartNormalizedRect label = scene.labelRect();
    // The take-profit text: a second amount one tenth of the frame below the label.
    const ChartOCRCandidate takeProfit = text("x +250.00 USD", label.x, label.y - 0.1, label.width, label.height);
    struct Case {
        const char* name;
        std::vector<ChartOCRCandidate> candidates;
        bool readAgain;
    };
    // Only a confident position with a protective level is left alone; a position without one, or
    // no position at all, is read again.
    const Case cases[] = {
        {"a confident position with its take-profit", {scene.labelCandidate("2 +125.50 USD"), takeProfit}, false},
        {"a confident position without a protective level", {scene.labelCandidate("2 +125.50 USD")}, true},
        {"no position read", {scene.labelCandidate("+125.5O USD"), takeProfit}, true},
    };
    for (const Case& c : cases) {
        FakeTextRecognizer recognizer;
        recognizer.setDefaultLines({stripLine("2 +125.50 USD")});
        FakeGreyImageScaler scaler;
        std::vector<std::string> evidence;
        readLabelsAtFullResolution(c.candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler});
        EXPECT_EQ(!recognizer.calls().empty(), c.readAgain) << c.name;
    }
}

TEST(ReadLabelsAtFullResolution, AColumnReadingOfTheLabelsSideReplacesTheLabelAndIsRecordedOnce) {
    // Runs once with empty evidence and once with the column tag already present, so the tag must
    // be appended only in the first run.
    for (const auto& before : std::vector<std::vector<std::string>>{{}, {"earlier", columnTag}}) {
        const Scene scene = longScene();
        FakeTextRecognizer recognizer;
        recognizer.scriptLines({stripLine("2 +125.50 USD")});
        FakeGreyImageScaler scaler;
        const ChartOCRCandidate volume = text("Vol 3.12K", 0.1, 0.9, 0.1, 0.03);
        const std::vector<ChartOCRCandidate> candidates{scene.labelCandidate("+125.5O USD"), volume};
        // The misread "O" keeps the scan from classifying any position before the reread.
        ASSERT_FALSE(classifiedPosition(candidates));

        std::vector<std::string> evidence = before;
        const auto reread =
            readLabelsAtFullResolution(candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler});
        ASSERT_EQ(reread.size(), 2u);
        // The untouched volume keeps its place and the reread token follows it, taking the label's
        // place.
        EXPECT_EQ(reread[0], volume);
        EXPECT_EQ(reread[1].text, "2 +125.50 USD");
        EXPECT_EQ(reread[1].visualRole, testing::visualRole("active-long"));
        EXPECT_EQ(reread[1].badgeRect, scene.badgeRect());
        // 392 is the strip's first column and 0.02 × 132 is lineIn's offset into it.
        EXPECT_NEAR(reread[1].x, (392 + 0.02 * 132) / 1024.0, 1e-12);  // the strip line starts left of the badge
        EXPECT_EQ(classifiedPosition(reread), 2);
        EXPECT_EQ(recognizer.calls().size(), 1u) << "the quantity is in the text: no badge digits";

        std::vector<std::string> expected = before;
        if (expected.empty()) expected.push_back(columnTag);
        EXPECT_EQ(evidence, expected);
    }
}

TEST(ReadLabelsAtFullResolution, ARereadMustReadTheBadgesSideAndCropsFollowOnlyWithoutABaselinePosition) {
    struct Case {
        const char* name;
        bool shortPositionElsewhere;  // a short position the scan already read, away from the blue badge
        std::size_t recognizerCalls;
        std::optional<std::string> tag;
    };
    // With a position already read, the short quantity the column reads on a long badge is not
    // adopted and no crop follows, so there is one call and the candidates stay unchanged. Without
    // a position, the first magnified crop reads the label and its reading is adopted under the
    // targeted tag.
    const std::vector<Case> cases{
        {"the scan already read a position", true, 1, std::nullopt},
        {"the scan read no position", false, 2, targetedTag},
    };
    for (const Case& c : cases) {
        const Scene scene = longScene();
        FakeGreyImageScaler scaler;
        std::vector<ChartOCRCandidate> candidates{scene.labelCandidate("+125.5O USD")};
        if (c.shortPositionElsewhere) candidates.push_back(text("1 -40.00 USD", 0.1, 0.2, 0.1, 0.03, "active-short"));
        ASSERT_EQ(classifiedPosition(candidates), c.shortPositionElsewhere ? std::optional<double>(-1) : std::nullopt);

        FakeTextRecognizer recognizer;
        // The column reads a short quantity on the long badge; the first magnified crop reads it right.
        recognizer.scriptLines({stripLine("-2 +125.50 USD")});
        // The crop for the plan's first height is built ahead, so the scripted line can be placed
        // on rows 300…316 within the crop's origin.
        const auto crop = scene.frame.labelCrop(scene.badge, scene.label, labelRereadPlan[0], scaler);
        ASSERT_TRUE(crop);
        // The lines scripted in turn answer the strip first and then the crop.
        recognizer.scriptLines({lineIn(crop->origin, 300, 316, "2 +125.50 USD")});

        std::vector<std::string> evidence;
        const auto reread =
            readLabelsAtFullResolution(candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler});
        EXPECT_EQ(recognizer.calls().size(), c.recognizerCalls) << c.name;
        if (!c.tag) {
            EXPECT_EQ(reread, candidates) << c.name;
            EXPECT_TRUE(evidence.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(evidence, std::vector<std::string>{*c.tag}) << c.name;
        EXPECT_EQ(classifiedPosition(reread), 2) << c.name;
        ASSERT_NE(taggedToken(reread), nullptr) << c.name;
        EXPECT_EQ(taggedToken(reread)->text, "2 +125.50 USD") << c.name;
        // The magnified crop was cut around badge and label and magnified to a 64-pixel row.
        EXPECT_EQ(recognizer.calls()[1].height, crop->image.height) << c.name;
        // The crop is read with a minimum text height of 0.02.
        EXPECT_EQ(recognizer.calls()[1].settings, TextRecognitionSettings::chartLabels(0.02f)) << c.name;
    }
}

TEST(ReadLabelsAtFullResolution, OnlyTheFirstTwoLocatedLabelsAreReread) {
    const PixelFrame frame = PixelPainter::blankFrame(frameWidth, frameHeight, white);
    std::vector<ChartOCRCandidate> candidates;
    // Three labels of widths 80, 120 and 160: strips 132, 172 and 212 columns wide.
    for (const auto& [row, labelWidth] : std::vector<std::pair<std::int64_t, std::int64_t>>{{100, 80}, {200, 120}, {300, 160}}) {
        // Each label starts at column 420, after a 20-column badge at column 400, on rows 100, 200
        // or 300.
        const ChartNormalizedRect label = frame.normalizedRect({420, row, 420 + labelWidth, row + 16});
        ChartOCRCandidate candidate = text("+1.00 USD", label.x, label.y, label.width, label.height, "active-long");
        candidate.badgeRect = frame.normalizedRect({400, row, 420, row + 16});
        candidates.push_back(candidate);
    }
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    std::vector<std::string> evidence;
    // The blank frame reads nothing, so all three labels return unchanged.
    EXPECT_EQ(readLabelsAtFullResolution(candidates, frame, std::nullopt, 0, evidence, {recognizer, scaler}),
              candidates);

    // Each reread label costs one strip and three magnified crops.
    std::vector<std::int64_t> stripWidths;
    for (const auto& call : recognizer.calls()) {
        // Strip calls are told apart by their 451 rows, the strip height of a 512-row frame.
        if (call.height == 451) stripWidths.push_back(call.width);
    }
    // Two labels, each read with one strip and three crops, make eight calls; the third label's
    // 212-column strip never appears.
    EXPECT_EQ(recognizer.calls().size(), 8u);
    EXPECT_EQ(stripWidths, (std::vector<std::int64_t>{132, 172}));
}

TEST(ReadLabelsAtFullResolution, ABadgeOfOnePixelStopsTheRereadOfItsLabel) {
    struct Case {
        PixelRect badge;
        bool reread;
    };
    // A badge one pixel wide or one pixel high stops the reread; two by two is enough.
    for (const Case& c : std::vector<Case>{{{400, 300, 401, 302}, false}, {{400, 300, 402, 301}, false},
                                           {{400, 300, 402, 302}, true}}) {
        const PixelFrame frame = PixelPainter::blankFrame(frameWidth, frameHeight, white);
        // The label starts at column 402, right of even the widest badge here.
        const ChartNormalizedRect label = frame.normalizedRect({402, 300, 480, 316});
        ChartOCRCandidate candidate = text("+1.00 USD", label.x, label.y, label.width, label.height, "active-long");
        candidate.badgeRect = frame.normalizedRect(c.badge);
        FakeTextRecognizer recognizer;
        FakeGreyImageScaler scaler;
        std::vector<std::string> evidence;
        EXPECT_EQ(readLabelsAtFullResolution({candidate}, frame, std::nullopt, 0, evidence, {recognizer, scaler}),
                  std::vector<ChartOCRCandidate>{candidate});
        EXPECT_EQ(!recognizer.calls().empty(), c.reread) << c.badge.width() << "×" << c.badge.height();
    }
}

TEST(ReadLabelsAtFullResolution, TheBadgeIsFoundAgainInTheSourceFrameWhenItsLineConfirmsIt) {
    // The analysis frame placed the badge 6 columns left of and 4 rows above where it is.
    const PixelRect guessed{394, 296, 414, 312};
    for (const bool positionLine : {true, false}) {
        const Scene scene = longScene(positionLine);
        ChartOCRCandidate candidate = scene.labelCandidate("+125.5O USD");
        candidate.badgeRect = scene.frame.normalizedRect(guessed);
        FakeTextRecognizer recognizer;
        recognizer.scriptLines({stripLine("2 +125.50 USD")});
        FakeGreyImageScaler scaler;
        std::vector<std::string> evidence;
        const auto reread =
            readLabelsAtFullResolution({candidate}, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler});
        ASSERT_NE(taggedToken(reread), nullptr) << positionLine;
        // With the line present, the badge found in the frame at columns 400…420 replaces the
        // guess; without it, the guessed rect is kept.
        EXPECT_EQ(taggedToken(reread)->badgeRect,
                  positionLine ? scene.badgeRect() : scene.frame.normalizedRect(guessed))
            << positionLine;
        // The strip starts half a row left of the badge it settled on.
        ASSERT_FALSE(recognizer.calls().empty());
        // The strip from 400 − 8 = 392 to 500 + 24 = 524 is 132 columns; from the guessed 394 − 8
        // = 386 it is 138.
        EXPECT_EQ(recognizer.calls()[0].width, positionLine ? 132 : 138) << positionLine;
    }
}

TEST(ReadLabelsAtFullResolution, APaneOfALayoutIsRereadInFrameCoordinatesAndAnsweredInItsOwn) {
    // The badge sits at columns 700…720, inside the right half of the frame.
    const Scene scene = longScene(true, {700, 300, 720, 316});
    const ChartPane pane{1, 2, 0.5, 1.0};
    const ChartOCRCandidate volume = text("Vol 3.12K", 0.1, 0.9, 0.1, 0.03);
    const auto candidates = std::vector<ChartOCRCandidate>{
        volume, relative(std::vector<ChartOCRCandidate>{scene.labelCandidate("+125.5O USD")}, pane)[0]};
    FakeTextRecognizer recognizer;
    recognizer.scriptLines({stripLine("2 +125.50 USD")});
    FakeGreyImageScaler scaler;
    std::vector<std::string> evidence;
    const auto reread = readLabelsAtFullResolution(candidates, scene.frame, pane, 0, evidence, {recognizer, scaler});

    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[0], volume);
    const ChartOCRCandidate& tagged = reread[1];
    ASSERT_TRUE(tagged.badgeRect);
    // The badge's frame columns 700…720 are 0.3671875…0.40625 of the right pane.
    EXPECT_NEAR(tagged.badgeRect->x, 0.3671875, 1e-12);
    // The badge's 20 columns are 20/1024 of the frame and twice that of a half-width pane,
    // 0.0390625; its y stays as it was.
    EXPECT_NEAR(tagged.badgeRect->width, 0.0390625, 1e-12);
    EXPECT_EQ(tagged.badgeRect->y, scene.badgeRect().y);
    // The strip starts at frame column 692; the line starts 2 % into its 132 columns.
    EXPECT_NEAR(tagged.x, ((692 + 0.02 * 132) / 1024.0 - 0.5) / 0.5, 1e-12);
    EXPECT_EQ(evidence, std::vector<std::string>{columnTag});
    ASSERT_EQ(recognizer.calls().size(), 1u);
    // In frame columns 692…824 the strip has the same 132 columns as in a single-pane frame.
    EXPECT_EQ(recognizer.calls()[0].width, 132);
}

TEST(ReadLabelsAtFullResolution, TheBadgeQuantityIsReadOncePerLabelAndOnlyForAnAmountAlone) {
    const Scene scene = longScene();
    const std::vector<ChartOCRCandidate> candidates{scene.labelCandidate("+125.5O USD")};
    FakeGreyImageScaler scaler;
    // Badge digits are read from a crop of columns 384…516; the badge spans 16/132…36/132 of it.
    const RecognizedTextLine digits{"2", 0.9, 0.16, 0.3, 0.06, 0.4};

    {
        FakeTextRecognizer recognizer;
        // The strip reads the amount without a quantity, so the badge digits are read in a second
        // call.
        recognizer.scriptLines({stripLine("+125.50 USD")});
        recognizer.scriptLines({digits});
        std::vector<std::string> evidence;
        const auto reread =
            readLabelsAtFullResolution(candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler});
        ASSERT_NE(taggedToken(reread), nullptr);
        // The digits become the tagged token's quantity hint and settle a position of 2.
        EXPECT_EQ(taggedToken(reread)->quantityHint, 2);
        EXPECT_EQ(classifiedPosition(reread), 2);
        EXPECT_EQ(recognizer.calls().size(), 2u);
        EXPECT_EQ(evidence, std::vector<std::string>{columnTag});
    }
    {
        // The digits stay unreadable: the strip, six digit attempts, then three crops that reuse the
        // unread quantity instead of trying the badge again.
        FakeTextRecognizer recognizer;
        recognizer.scriptLines({stripLine("+125.50 USD")});
        // Six empty answers, one for each digit attempt.
        for (int attempt = 0; attempt < 6; ++attempt) recognizer.scriptLines({});
        for (const double height : labelRereadPlan) {
            const auto crop = scene.frame.labelCrop(scene.badge, scene.label, height, scaler);
            ASSERT_TRUE(crop);
            // Each of the three crops reads the amount alone again.
            recognizer.scriptLines({lineIn(crop->origin, 300, 316, "+125.50 USD")});
        }
        std::vector<std::string> evidence;
        // With no quantity found, no reading is adopted: the candidates return unchanged and no
        // tag is recorded.
        EXPECT_EQ(readLabelsAtFullResolution(candidates, scene.frame, std::nullopt, 0, evidence, {recognizer, scaler}),
                  candidates);
        // 1 strip + 6 digit attempts + 3 crops = 10 calls; the crops ask for no further digits.
        EXPECT_EQ(recognizer.calls().size(), 10u);
        EXPECT_TRUE(evidence.empty());
    }
}

}  // namespace
}  // namespace halvex::tradingview
