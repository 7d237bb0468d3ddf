/*
 * Runs the TradingView scan pass on painted frames with a fake recogniser that reads only scripted
 * lines. The chart is a 1000 by 600 white frame with one blue long badge, its line drawn to the
 * left edge and ink noise where the label sits. Memory is usually seeded as if a long position of
 * 2 had been read at readAt; later scans then check carrying values forward, following the line
 * when the chart scrolls, forgetting when the line is gone, rereads through the column strip and a
 * magnified crop, and that a recogniser failure leaves the memory as it was. Successive
 * scriptLines calls answer the recogniser's calls in order.
 */
#include "core/chart/platforms/tradingview/TradingViewScanPass.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/platforms/tradingview/TradingViewProfile.h"
#include "core/chart/reading/ChartPaneRecognition.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/support/PlatformError.h"

namespace halvex::tradingview {
namespace {

using Color = PixelPainter::Color;

constexpr Color white = Color::hex(0xffffff);
constexpr Color textInk = Color::hex(0x131722);
constexpr Color longBlue = Color::hex(0x2962ff);

// Fixed base time; each scan adds its age in seconds to it.
constexpr double readAt = 1'700'000'000.0;

// A chart showing one long position: the filled badge, its line running left to the chart's edge
// and the label text beside the badge, `rowsDown` rows below the usual place.
struct PositionChart {
    PixelFrame frame;
    PixelRect badge;
    PixelRect label;
};

// The badge covers columns 600 to 625 and rows 290 to 314, the label 632 to 690 by 294 to 310;
// rowsDown and columnsRight shift both by whole pixels.
PositionChart positionChart(std::int64_t rowsDown = 0, bool withLine = true, std::int64_t columnsRight = 0) {
    PositionChart chart{PixelPainter::blankFrame(1000, 600, white), PixelRect{600, 290, 625, 314},
                        PixelRect{632, 294, 690, 310}};
    for (PixelRect* rect : {&chart.badge, &chart.label}) {
        rect->minY += rowsDown;
        rect->maxY += rowsDown;
        rect->minX += columnsRight;
        rect->maxX += columnsRight;
    }
    PixelPainter painter(chart.frame);
    // The line runs along the badge's middle row, 302 when unshifted, from column 0 to the badge's
    // left edge; with withLine false only the badge is drawn.
    if (withLine) painter.horizontalLine((chart.badge.minY + chart.badge.maxY) / 2, 0, chart.badge.minX, longBlue);
    painter.badge(chart.badge, longBlue);
    // Ink noise gives the label area pixels without readable text, so nothing is read there unless
    // a line is scripted.
    painter.textNoise(chart.label, textInk, 7);
    return chart;
}

// One scan's recognition tools; the recogniser reads nothing unless a test scripts it.
struct Scanner {
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;

    // A fresh pass for each scan; the same frame serves as both the analysis frame and the
    // full-resolution source.
    ChartReading scan(const PixelFrame& frame, double observedAt, ChartDetectionMemory& memory) {
        ChartOCRPass ocr(ChartRecognitionTools{recognizer, scaler});
        return classify(frame, frame, observedAt, memory, ocr);
    }
};

// A recognised line at pixel bounds `at` of `image`, normalised to `image` as the recogniser reports it.
RecognizedTextLine line(const std::string& text, const PixelRect& at, const PixelRect& image) {
    const auto w = static_cast<double>(image.width());
    const auto h = static_cast<double>(image.height());
    return {text,
            0.95,
            static_cast<double>(at.minX - image.minX) / w,
            static_cast<double>(image.maxY - at.maxY) / h,
            static_cast<double>(at.width()) / w,
            static_cast<double>(at.height()) / h};
}

// The label as the recogniser reads it on the whole frame: quantity and P&L in one line that
// starts inside the badge.
RecognizedTextLine labelLine(const PositionChart& chart, const std::string& text = "2 +125.50 USD") {
    // Starts two columns inside the badge, the way the whole-frame recogniser joins badge and
    // label into one line.
    return line(text, {chart.badge.minX + 2, chart.label.minY, chart.label.maxX, chart.label.maxY},
                {0, 0, chart.frame.width, chart.frame.height});
}

// Price axis ticks 4500, 4490, 4480, 4470 at rows 100 to 400 of the right edge: 0.1 per row.
std::vector<RecognizedTextLine> axisLines(const PositionChart& chart) {
    std::vector<RecognizedTextLine> lines;
    for (int i = 0; i < 4; ++i) {
        const std::int64_t row = 100 + 100 * i;
        lines.push_back(line(std::to_string(4500 - 10 * i), {950, row - 8, 990, row + 8},
                             {0, 0, chart.frame.width, chart.frame.height}));
    }
    return lines;
}

std::vector<RecognizedTextLine> plus(std::vector<RecognizedTextLine> lines, const RecognizedTextLine& more) {
    lines.push_back(more);
    return lines;
}

// The memory after the label of `chart` read as a long position of 2 at `readAt`.
ChartDetectionMemory rememberingReadingOf(const PositionChart& chart, double confidence = 0.92) {
    ChartTradeObservation reading;
    reading.observedAt = readAt;
    reading.detected = true;
    reading.position = 2;
    reading.pnl = 125.5;
    reading.currency = ChartPnLUnit::usd;
    reading.confidence = confidence;
    reading.symbol = "ESZ4";
    reading.labelRect = chart.frame.normalizedRect(chart.label);
    reading.badgeRect = chart.frame.normalizedRect(chart.badge);
    ChartDetectionMemory memory;
    // Side 1 marks the remembered badge as long.
    EXPECT_TRUE(memory.recordRead(reading, ChartDetectionMemory::Sighting{*reading.labelRect, *reading.badgeRect, 1}));
    return memory;
}

void expectRectNear(const std::optional<ChartNormalizedRect>& actual, const ChartNormalizedRect& expected,
                    const std::string& what) {
    ASSERT_TRUE(actual) << what;
    EXPECT_NEAR(actual->x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual->y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual->width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual->height, expected.height, 1e-9) << what;
}

// With an empty memory classify stops before looking for a line, so nothing is detected or
// remembered.
TEST(TradingViewScanPassTest, WithoutARememberedPositionTheReadingStandsAsItIs) {
    const PositionChart chart = positionChart();
    Scanner scanner;
    ChartDetectionMemory memory;
    const ChartReading reading = scanner.scan(chart.frame, readAt, memory);
    EXPECT_FALSE(reading.classification.observation.detected);
    EXPECT_FALSE(reading.classification.observation.positionLinePresent);
    EXPECT_EQ(memory, ChartDetectionMemory());
}

TEST(TradingViewScanPassTest, AnUnreadableLabelOnAVisibleLineCarriesTheValuesForward) {
    const PositionChart chart = positionChart();
    struct Case {
        double lastConfidence;
        double age;
        const char* ageText;
        double confidence;
    };
    // Each case gives the last read's confidence, the age, its printed form and the carried
    // confidence: 0.92 comes down to 0.6 while 0.45 stays, and an age of 3.0 still carries.
    for (const Case c : {Case{0.92, 2.9, "2.9", 0.6}, Case{0.45, 1.0, "1.0", 0.45}, Case{0.92, 3.0, "3.0", 0.6}}) {
        ChartDetectionMemory memory = rememberingReadingOf(chart, c.lastConfidence);
        const ChartDetectionMemory remembered = memory;
        Scanner scanner;
        const ChartReading reading = scanner.scan(chart.frame, readAt + c.age, memory);
        const ChartTradeObservation& carried = reading.classification.observation;

        EXPECT_TRUE(carried.detected) << c.age;
        EXPECT_EQ(carried.position, 2) << c.age;
        EXPECT_EQ(carried.pnl, 125.5) << c.age;
        EXPECT_EQ(carried.currency, ChartPnLUnit::usd) << c.age;
        EXPECT_EQ(carried.symbol, "ESZ4") << c.age;
        EXPECT_DOUBLE_EQ(carried.confidence, c.confidence) << c.age;
        EXPECT_TRUE(carried.valuesCarriedForward) << c.age;
        ASSERT_TRUE(carried.valueAgeSeconds) << c.age;
        EXPECT_NEAR(*carried.valueAgeSeconds, c.age, 1e-6) << c.age;
        EXPECT_TRUE(carried.positionLinePresent) << c.age;
        EXPECT_EQ(carried.badgeSide, 1) << c.age;
        EXPECT_EQ(carried.labelRect, remembered.sighting()->text) << c.age;
        EXPECT_EQ(carried.badgeRect, remembered.sighting()->badge) << c.age;
        EXPECT_FALSE(carried.priceAxisReadable) << "no numbers on this chart";
        const std::string note =
            std::string("carried-forward: position-label-text-unreadable-this-scan; values read ") + c.ageText +
            "s ago";
        // The coverage tag reads 1.00 because the drawn line runs the whole way from the badge to
        // the edge.
        EXPECT_EQ(carried.evidence, (std::vector<std::string>{"filled-position-badge", "position-line",
                                                              "values-carried-forward", "position-line-coverage 1.00",
                                                              note}))
            << c.age;

        // Only the sighting and the carried-scan count move; the reading stays the one read.
        EXPECT_EQ(memory.lastRead(), remembered.lastRead()) << c.age;
        EXPECT_EQ(memory.lastReadAt(), readAt) << c.age;
        EXPECT_EQ(memory.sighting(), remembered.sighting()) << c.age;
        EXPECT_EQ(memory.carriedScans(), 1) << c.age;
    }
}

// At 3.1 seconds the values are too old to carry: only the line's presence, full coverage and a
// zero shift are reported, with no evidence.
TEST(TradingViewScanPassTest, PastTheCarryAgeOnlyTheLineIsReported) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);
    const ChartDetectionMemory remembered = memory;
    Scanner scanner;
    const ChartReading reading = scanner.scan(chart.frame, readAt + 3.1, memory);
    const ChartTradeObservation& observation = reading.classification.observation;

    EXPECT_FALSE(observation.detected);
    EXPECT_FALSE(observation.position);
    EXPECT_FALSE(observation.valuesCarriedForward);
    EXPECT_TRUE(observation.positionLinePresent);
    EXPECT_EQ(observation.positionLineCoverage, 1.0);
    EXPECT_EQ(observation.viewportShift, 0.0);
    EXPECT_EQ(observation.badgeSide, 1);
    EXPECT_EQ(observation.labelRect, remembered.sighting()->text);
    EXPECT_EQ(observation.badgeRect, remembered.sighting()->badge);
    EXPECT_FALSE(observation.priceAxisReadable);
    EXPECT_TRUE(observation.evidence.empty());

    EXPECT_EQ(memory.lastRead(), remembered.lastRead());
    EXPECT_EQ(memory.lastReadAt(), remembered.lastReadAt());
    // A plain sighting is recorded instead of a carry, so the carried-scan count stays 0.
    EXPECT_EQ(memory.carriedScans(), 0);
    EXPECT_EQ(memory.sighting(), remembered.sighting());
}

// The same chart drawn 150 rows lower: 150/600 gives a shift of 0.25, and the remembered label is
// expected to follow the badge by that much.
TEST(TradingViewScanPassTest, TheLineIsFollowedWhenTheChartScrolled) {
    const PositionChart before = positionChart();
    const PositionChart after = positionChart(150);
    const double shift = 150.0 / 600.0;

    for (const double age : {1.5, 3.5}) {
        ChartDetectionMemory memory = rememberingReadingOf(before);
        const auto remembered = *memory.sighting();
        Scanner scanner;
        const ChartTradeObservation observation = scanner.scan(after.frame, readAt + age, memory).classification.observation;

        const ChartNormalizedRect badge = after.frame.normalizedRect(after.badge);
        const ChartNormalizedRect label{remembered.text.x, remembered.text.y - shift, remembered.text.width,
                                        remembered.text.height};
        expectRectNear(observation.badgeRect, badge, "badge");
        expectRectNear(observation.labelRect, label, "label moved with the badge");
        ASSERT_TRUE(memory.sighting());
        expectRectNear(memory.sighting()->badge, badge, "remembered badge");
        expectRectNear(memory.sighting()->text, label, "remembered label");

        // Under the carry age the line is found only after widening the search, which adds the
        // relocation tag at index 4; past the age only the line is reported, now with the 0.25
        // shift.
        if (age < 3) {
            EXPECT_TRUE(observation.valuesCarriedForward);
            ASSERT_EQ(observation.evidence.size(), 6u);
            EXPECT_EQ(observation.evidence[3], "position-line-coverage 1.00");
            EXPECT_EQ(observation.evidence[4], "position-line-relocated-after-viewport-moved");
            EXPECT_FALSE(observation.viewportShift) << "a carried reading has no shift of its own";
            EXPECT_EQ(memory.carriedScans(), 1);
        } else {
            EXPECT_FALSE(observation.detected);
            ASSERT_TRUE(observation.viewportShift);
            EXPECT_NEAR(*observation.viewportShift, shift, 1e-9);
            EXPECT_EQ(memory.carriedScans(), 0);
        }
    }
}

TEST(TradingViewScanPassTest, AGoneLineEndsThePosition) {
    const PositionChart chart = positionChart();
    for (const bool badgeStays : {false, true}) {
        // Without the line, a badge alone is only a label: an order, an alert.
        const PositionChart shown = badgeStays ? positionChart(0, false) : PositionChart{
                                                                               PixelPainter::blankFrame(1000, 600, white),
                                                                               chart.badge, chart.label};
        ChartDetectionMemory memory = rememberingReadingOf(chart);
        Scanner scanner;
        scanner.recognizer.scriptLines(axisLines(chart));
        const ChartReading reading = scanner.scan(shown.frame, readAt + 0.5, memory);
        const ChartTradeObservation& observation = reading.classification.observation;
        EXPECT_FALSE(observation.detected) << badgeStays;
        EXPECT_FALSE(observation.positionLinePresent) << badgeStays;
        // The line is gone, so memory.forget leaves the memory equal to a new one.
        EXPECT_EQ(memory, ChartDetectionMemory()) << badgeStays;
        // The axis is still read, so the debouncer can see that the entry is in view and close.
        EXPECT_TRUE(observation.priceAxisReadable) << badgeStays;
        EXPECT_TRUE(observation.visiblePriceLow && observation.visiblePriceHigh) << badgeStays;
        EXPECT_EQ(observation.entryPrice, std::nullopt) << badgeStays;
    }
}

TEST(TradingViewScanPassTest, TheCarriedScansRunOnUntilTheCarryAgeEnds) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);
    Scanner scanner;
    // Each of the three scans falls within the carry age, so each one adds a carried scan.
    for (const double age : {0.5, 1.5, 2.5}) {
        EXPECT_TRUE(scanner.scan(chart.frame, readAt + age, memory).classification.observation.valuesCarriedForward);
    }
    EXPECT_EQ(memory.carriedScans(), 3);
    EXPECT_FALSE(scanner.scan(chart.frame, readAt + 3.5, memory).classification.observation.detected);
    // The scan at 3.5 seconds records only a sighting on the same side, which keeps the count and
    // the last read.
    EXPECT_EQ(memory.carriedScans(), 3) << "a sighting on the same side keeps the count";
    EXPECT_TRUE(memory.lastRead());
}

TEST(TradingViewScanPassTest, AReadPositionIsRememberedWithItsTravelAndPrice) {
    const PositionChart first = positionChart();
    const PositionChart moved = positionChart(0, true, 20);
    ChartDetectionMemory memory;

    Scanner scanner;
    scanner.recognizer.scriptLines(plus(axisLines(first), labelLine(first)));
    const ChartTradeObservation read = scanner.scan(first.frame, readAt, memory).classification.observation;
    ASSERT_TRUE(read.detected);
    EXPECT_EQ(read.position, 2);
    EXPECT_FALSE(read.viewportShift) << "nothing to have moved from";
    EXPECT_TRUE(read.priceAxisReadable);
    ASSERT_TRUE(read.entryPrice);
    // Entry price at the badge's middle row 302 is about 4479.8; the tolerance is 0.1 per row
    // times the 24-row badge height times 1.5, that is 3.6.
    EXPECT_NEAR(*read.entryPrice, 4510 - 0.1 * 302, 0.05);
    ASSERT_TRUE(read.entryPriceTolerance);
    EXPECT_NEAR(*read.entryPriceTolerance, 0.1 * 24 * 1.5, 0.01);
    EXPECT_EQ(memory.lastRead(), read);
    EXPECT_EQ(memory.lastReadAt(), readAt);
    ASSERT_TRUE(memory.sighting());
    EXPECT_EQ(memory.sighting()->badge, read.badgeRect);
    EXPECT_EQ(memory.sighting()->text, read.labelRect);
    EXPECT_EQ(memory.sighting()->side, 1);

    Scanner next;
    next.recognizer.scriptLines({labelLine(moved)});
    const ChartTradeObservation again = next.scan(moved.frame, readAt + 0.5, memory).classification.observation;
    ASSERT_TRUE(again.detected);
    ASSERT_TRUE(again.viewportShift);
    // The badge moved 20 columns in a 1000-wide frame, a travel of 0.02.
    EXPECT_NEAR(*again.viewportShift, 0.02, 1e-9);
    EXPECT_FALSE(again.priceAxisReadable) << "no axis read this time";
    EXPECT_EQ(memory.lastRead(), again);
}

TEST(TradingViewScanPassTest, TheNextScanCarriesTheReadingWhenTheLabelBecomesUnreadable) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory;

    Scanner first;
    first.recognizer.scriptLines({labelLine(chart)});
    const ChartTradeObservation read = first.scan(chart.frame, readAt, memory).classification.observation;
    ASSERT_TRUE(read.detected);
    ASSERT_EQ(read.position, 2);

    // The label is covered now; the axis can still be read.
    Scanner second;
    second.recognizer.scriptLines(axisLines(chart));
    // Only the axis is scripted this time, so the label goes unread and the reading is carried
    // forward with the axis read anew.
    const ChartTradeObservation carried = second.scan(chart.frame, readAt + 1.25, memory).classification.observation;
    EXPECT_TRUE(carried.detected);
    EXPECT_EQ(carried.position, 2);
    EXPECT_EQ(carried.pnl, read.pnl);
    EXPECT_LE(carried.confidence, 0.6);
    EXPECT_TRUE(carried.valuesCarriedForward);
    ASSERT_FALSE(carried.evidence.empty());
    EXPECT_EQ(carried.evidence.back(),
              "carried-forward: position-label-text-unreadable-this-scan; values read 1.2s ago");
    EXPECT_TRUE(carried.priceAxisReadable);
    ASSERT_TRUE(carried.entryPrice);
    EXPECT_NEAR(*carried.entryPrice, 4510 - 0.1 * 302, 0.05);
    EXPECT_EQ(memory.carriedScans(), 1);
    EXPECT_EQ(memory.lastRead(), read);
}

TEST(TradingViewScanPassTest, ARereadOfTheOtherSideIsNotBelieved) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);

    Scanner scanner;
    // The whole frame reads nothing; the strip across columns 588 to 726 and rows 36 to 564 then
    // reads a short label, against the remembered long side.
    scanner.recognizer.scriptLines({});
    scanner.recognizer.scriptLines({line("-2 -130.00 USD", {602, 294, 690, 310}, {588, 36, 726, 564})});
    const ChartTradeObservation observation = scanner.scan(chart.frame, readAt + 1, memory).classification.observation;
    // The short reread is not taken: the long values are carried and the last read time stays the
    // same.
    EXPECT_TRUE(observation.valuesCarriedForward);
    EXPECT_EQ(observation.position, 2);
    EXPECT_EQ(memory.lastReadAt(), readAt);
}

TEST(TradingViewScanPassTest, TheColumnStripRereadsALabelTheFrameMissed) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);

    // Whole frame: nothing. The grey strip beside the badge (columns 588..726, rows 36..564) reads
    // the label.
    Scanner scanner;
    // The first answer goes to the whole-frame pass and the second to the column strip, whose
    // reread is recorded as a new read at readAt + 1.
    scanner.recognizer.scriptLines({});
    scanner.recognizer.scriptLines({line("2 +130.00 USD", {602, 294, 690, 310}, {588, 36, 726, 564})});
    const ChartReading reading = scanner.scan(chart.frame, readAt + 1, memory);
    const ChartTradeObservation& reread = reading.classification.observation;
    ASSERT_TRUE(reread.detected);
    EXPECT_EQ(reread.position, 2);
    EXPECT_EQ(reread.pnl, 130.0);
    EXPECT_FALSE(reread.valuesCarriedForward);
    ASSERT_FALSE(reread.evidence.empty());
    EXPECT_EQ(reread.evidence.front(), "full-resolution-label-column");
    EXPECT_EQ(memory.lastRead(), reread);
    EXPECT_EQ(memory.lastReadAt(), readAt + 1);
    EXPECT_EQ(memory.carriedScans(), 0);
    EXPECT_FALSE(reading.candidates.empty());
}

TEST(TradingViewScanPassTest, AMagnifiedCropRereadsALabelTheStripMissed) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);

    // Whole frame and strip: nothing. The first crop (columns 588..714, rows 278..326) reads it.
    Scanner scanner;
    // Whole frame and strip both read nothing; the third answer goes to the first magnified crop,
    // which tags its reading as a targeted reread.
    scanner.recognizer.scriptLines({});
    scanner.recognizer.scriptLines({});
    scanner.recognizer.scriptLines({line("2 +131.00 USD", {602, 294, 690, 310}, {588, 278, 714, 326})});
    const ChartTradeObservation reread = scanner.scan(chart.frame, readAt + 1, memory).classification.observation;
    ASSERT_TRUE(reread.detected);
    EXPECT_EQ(reread.pnl, 131.0);
    ASSERT_FALSE(reread.evidence.empty());
    EXPECT_EQ(reread.evidence.front(), "targeted-label-reread");
    EXPECT_EQ(memory.lastReadAt(), readAt + 1);
}

TEST(TradingViewScanPassTest, ALabelReadButNotAsAPositionIsNotRereadYetCarried) {
    const PositionChart chart = positionChart();
    // The P&L alone: the badge and its line are found beside it, but without a quantity it reads as
    // no position.
    const std::vector<RecognizedTextLine> amountOnly{line("+125.50 USD", chart.label, {0, 0, 1000, 600})};

    // What the recognition pass alone asks of the recogniser.
    Scanner alone;
    // The recognition pass alone, on the same scripted amount, records the recogniser and scaler
    // calls to compare against.
    alone.recognizer.scriptLines(amountOnly);
    ChartOCRPass ocr(ChartRecognitionTools{alone.recognizer, alone.scaler});
    const ChartReading recognized = recognizePanes(TradingViewProfile{}, chart.frame, chart.frame, readAt + 1, ocr);
    ASSERT_FALSE(recognized.classification.observation.detected);

    ChartDetectionMemory memory = rememberingReadingOf(chart);
    Scanner scanner;
    scanner.recognizer.scriptLines(amountOnly);
    // The amount was located beside the found badge, so the scan does no reread and goes straight
    // to carrying the values.
    const ChartTradeObservation carried = scanner.scan(chart.frame, readAt + 1, memory).classification.observation;
    EXPECT_TRUE(carried.valuesCarriedForward);
    EXPECT_EQ(carried.position, 2);
    // Equal call counts show that the scan asked nothing of the recogniser beyond the recognition
    // pass.
    EXPECT_EQ(scanner.recognizer.calls().size(), alone.recognizer.calls().size()) << "no reread of its own";
    EXPECT_EQ(scanner.scaler.calls(), alone.scaler.calls());
    EXPECT_EQ(memory.carriedScans(), 1);
}

TEST(TradingViewScanPassTest, ARecognizerFailureEndsTheScanAndLeavesTheMemory) {
    const PositionChart chart = positionChart();
    ChartDetectionMemory memory = rememberingReadingOf(chart);
    const ChartDetectionMemory before = memory;
    Scanner scanner;
    scanner.recognizer.scriptFailure("engine unavailable");
    // The recogniser's PlatformError propagates out of classify, and the memory is left equal to
    // its earlier copy.
    EXPECT_THROW(scanner.scan(chart.frame, readAt + 1, memory), PlatformError);
    EXPECT_EQ(memory, before);
}

}  // namespace
}  // namespace halvex::tradingview
