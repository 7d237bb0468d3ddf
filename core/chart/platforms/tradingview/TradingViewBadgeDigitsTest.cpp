/*
 * Tests the badge digit reader at two levels. readBadgeDigits is fed scripted recogniser lines on
 * a blank crop, to check the digit pattern, the confidence floor of one half and the side margin
 * of a quarter of the badge. recognizeBadgeQuantity runs on a painted frame with a fake scaler and
 * fake recognisers that record every call, to check each plan entry's magnified size, the colour
 * suppression inside the badge, the early answer and the skipped attempts.
 */
#include "core/chart/platforms/tradingview/TradingViewBadgeDigits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/reading/FakeImageKeepingRecognizer.h"
#include "core/chart/reading/FakeTextRecognizer.h"

namespace halvex::tradingview {
namespace {

using Color = PixelPainter::Color;

constexpr Color white = Color::hex(0xffffff);
constexpr Color longBlue = Color::hex(0x2962ff);
constexpr Color textInk = Color::hex(0x131722);

// The line is placed by its centre: x is centerX minus half the width, so centre 0.5 with width
// 0.02 starts at 0.49.
RecognizedTextLine line(const std::string& text, double centerX, double confidence = 0.9, double width = 0.02) {
    return {text, confidence, centerX - width / 2, 0.3, width, 0.4};
}

// The white pixels never matter here: the fake recogniser ignores the image, so only the two
// fractions decide which centres are accepted.
BadgeQuantityCrop cropSpanning(double minXFraction, double maxXFraction) {
    return {GreyImage{200, 60, std::vector<std::uint8_t>(200 * 60, 255)}, minXFraction, maxXFraction};
}

// With the badge at 0.4…0.6, the margin is max(0.01, 0.2 × 0.25) = 0.05, which bounds the centre
// to 0.35…0.65. A zero matches the pattern but fails the positive check. A sign, a letter or a
// fifth ungrouped digit fails the anchored pattern.
TEST(ReadBadgeDigits, AcceptsOnlyAConfidentQuantityInsideTheBadge) {
    struct Case {
        const char* name;
        RecognizedTextLine line;
        std::optional<double> expected;
    };
    // The badge spans 0.4…0.6 of the crop: a quarter of that (0.05) is allowed on either side.
    const std::vector<Case> cases{
        {"thousands with a comma", line("1,000", 0.5), 1000},
        {"thousands with a dot", line("1.000", 0.5), 1000},
        {"five digits without a separator", line("10000", 0.5), std::nullopt},
        {"a fractional size", line("2.5", 0.5), 2.5},
        {"a decimal comma", line("2,5", 0.5), 2.5},
        {"a space inside the number", line("1 000", 0.5), 1000},
        {"three digits after a dot read as thousands", line("2.555", 0.5), 2555},
        {"zero", line("0", 0.5), std::nullopt},
        {"a signed number", line("−2", 0.5), std::nullopt},
        {"a word", line("3x", 0.5), std::nullopt},
        {"confidence just below a half", line("3", 0.5, 0.49), std::nullopt},
        {"confidence of a half", line("3", 0.5, 0.5), 3},
        {"centre just outside the left margin", line("3", 0.349), std::nullopt},
        {"centre just inside the left margin", line("3", 0.351), 3},
        {"centre just inside the right margin", line("3", 0.649), 3},
        {"centre just outside the right margin", line("3", 0.651), std::nullopt},
    };
    // A fresh recogniser per case keeps one case's scripted lines from answering the next.
    for (const Case& c : cases) {
        FakeTextRecognizer recognizer;
        recognizer.scriptLines({c.line});
        EXPECT_EQ(readBadgeDigits(cropSpanning(0.4, 0.6), recognizer), c.expected) << c.name;
    }
}

// The span is 0.02 wide, so a quarter of it (0.005) falls under the floor and the margin is 0.01.
// Centres are then accepted from 0.49 to 0.53, so 0.485 and 0.535 fall outside.
TEST(ReadBadgeDigits, ANarrowBadgeStillGetsAMarginOfOneHundredth) {
    for (const auto& [centerX, expected] : std::vector<std::pair<double, std::optional<double>>>{
             {0.485, std::nullopt}, {0.495, 4}, {0.525, 4}, {0.535, std::nullopt}}) {
        FakeTextRecognizer recognizer;
        recognizer.scriptLines({line("4", centerX, 0.9, 0.004)});
        EXPECT_EQ(readBadgeDigits(cropSpanning(0.50, 0.52), recognizer), expected) << centerX;
    }
}

TEST(ReadBadgeDigits, TheFirstQualifyingLineWinsWithPlainDigitSettings) {
    FakeTextRecognizer recognizer;
    // "7" is outside the span and "8" is below half confidence. "3" is the first line to pass, so
    // "4" is never looked at.
    recognizer.scriptLines({line("7", 0.2), line("8", 0.45, 0.3), line("3", 0.5), line("4", 0.55)});
    EXPECT_EQ(readBadgeDigits(cropSpanning(0.4, 0.6), recognizer), 3);

    // One readBadgeDigits call makes exactly one recognise call, with settings built fresh by
    // badgeDigitSettings.
    ASSERT_EQ(recognizer.calls().size(), 1u);
    const TextRecognitionSettings settings = recognizer.calls()[0].settings;  // calls() is a copy
    EXPECT_EQ(settings.level, TextRecognitionLevel::accurate);
    EXPECT_EQ(settings.languages, std::vector<std::string>{"en-US"});
    EXPECT_TRUE(settings.customWords.empty());
    EXPECT_EQ(settings.minimumTextHeight, 0.02f);
    EXPECT_FALSE(settings.usesLanguageCorrection);
    // The crop is a GreyImage, so the recogniser receives a grey view.
    EXPECT_EQ(recognizer.calls()[0].format, PixelFormat::grey);

    // The recogniser's failure ends in nothing being read rather than escaping the reader.
    FakeTextRecognizer failing;
    failing.scriptFailure("engine missing");
    EXPECT_EQ(readBadgeDigits(cropSpanning(0.4, 0.6), failing), std::nullopt);
}

// A blue badge with one white digit stroke and the amount's dark text beside it; the badge is 10
// rows high, so the crop is padded by 10 on every side.
struct BadgeScene {
    PixelFrame frame;
    // 20 × 10 pixels. Its height of 10 is larger than the text's 6, so it sets the padding.
    PixelRect badge{100, 40, 120, 50};
    PixelRect text{120, 42, 300, 48};
};

BadgeScene badgeScene(PixelRect text = {120, 42, 300, 48}) {
    // The crop is padded by 10 around the union of badge and text: (90, 30)…(310, 60), 220 × 30
    // pixels.
    BadgeScene scene{PixelPainter::blankFrame(1024, 128, white), {100, 40, 120, 50}, text};
    PixelPainter painter(scene.frame);
    painter.fillRect(scene.badge, longBlue);
    // A white stroke at columns 108…110 and rows 42…47, inside the badge fill.
    painter.fillRect({108, 42, 111, 48}, white);
    painter.fillRect(text, textInk);
    return scene;
}

// The keeping recogniser reads nothing, so no entry answers and all six plan entries reach it in
// plan order.
TEST(RecognizeBadgeQuantity, TriesEveryPlanEntryAtItsSizeWithTheBadgeColourSuppressedOrNot) {
    const BadgeScene scene = badgeScene();
    FakeImageKeepingRecognizer recognizer;
    FakeGreyImageScaler scaler;
    EXPECT_EQ(recognizeBadgeQuantity(scene.frame, scene.badge, scene.text, {recognizer, scaler}), std::nullopt);

    // The crop is 220 × 30; each entry magnifies it by target / 10, the width once more by the stretch.
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    // Entry two is 9 × 1.5 × 220 = 2970 wide. Entry five is 5 × 2.2 × 220 = 2420 wide and 150
    // high.
    for (const auto& call : recognizer.calls()) sizes.emplace_back(call.width, call.height);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                         {1760, 240}, {2970, 270}, {2200, 300}, {2640, 360}, {2420, 150}, {3300, 450}}));

    // Frame pixel (102, 41) is badge fill, (109, 45) the digit stroke, (200, 45) the amount's ink;
    // at eight times they sit at (100, 92), (156, 124) and (884, 124) of the first image.
    ASSERT_EQ(recognizer.images.size(), 6u);
    // Plan entries one and three: the first suppresses the fill at eight times, the third keeps
    // plain grey at ten times.
    const GreyImage& suppressed = recognizer.images[0];
    const GreyImage& plain = recognizer.images[2];
    ASSERT_EQ(plain.width, 2200);
    // Crop pixel (12, 11) lands at the centre of its magnified block: (12.5 × 8, 11.5 × 8) = (100,
    // 92).
    EXPECT_EQ(suppressed.at(100, 92), 55);    // 1.35 × min(R, G, B) of the fill
    EXPECT_EQ(suppressed.at(156, 124), 255);  // the digit stays white
    // (200, 45) is crop pixel (110, 15), which lies outside the badge, so suppression leaves it as
    // it was.
    EXPECT_EQ(suppressed.at(884, 124), 23);   // outside the badge: plain luminance
    // The unsuppressed entry is magnified by 10: the fill at (102, 41) is at (125, 115).
    EXPECT_EQ(plain.at(125, 115), 99);  // luminance of the fill
}

// The badge spans about 0.045…0.136 of the crop, with a margin of about 0.023 on each side. The
// first script's centre, 0.825, is rejected. The second's, 0.09, is read on the second call, so
// the third script is never used.
TEST(RecognizeBadgeQuantity, TheFirstEntryThatReadsAQuantityAnswers) {
    const BadgeScene scene = badgeScene();
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    // The badge spans 10/220…30/220 of the crop; digits centred at 0.09 are inside it.
    recognizer.scriptLines({RecognizedTextLine{"3", 0.9, 0.80, 0.3, 0.05, 0.4}});
    recognizer.scriptLines({RecognizedTextLine{"3", 0.9, 0.07, 0.3, 0.04, 0.4}});
    recognizer.scriptLines({RecognizedTextLine{"5", 0.9, 0.07, 0.3, 0.04, 0.4}});
    EXPECT_EQ(recognizeBadgeQuantity(scene.frame, scene.badge, scene.text, {recognizer, scaler}), 3);
    EXPECT_EQ(recognizer.calls().size(), 2u);
}

// Text reaching x = 580 widens the crop to 90…590. The widths are 4000, 6750, 5000, 6000, 5500 and
// 7500. 6000 still passes because the bound is inclusive. The heights (240…360) all stay within
// range.
TEST(RecognizeBadgeQuantity, AnOversizedEntryIsSkippedAndTheRestAreTried) {
    // A 500-pixel crop around a 10-pixel badge: entries 2 (6750) and 6 (7500) are wider than 6000.
    const BadgeScene scene = badgeScene({120, 42, 580, 48});
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    EXPECT_EQ(recognizeBadgeQuantity(scene.frame, scene.badge, scene.text, {recognizer, scaler}), std::nullopt);
    std::vector<std::int64_t> widths;
    for (const auto& call : recognizer.calls()) widths.push_back(call.width);
    EXPECT_EQ(widths, (std::vector<std::int64_t>{4000, 5000, 6000, 5500}));
}

// Each case stops before any recogniser call. The default line spans the whole crop and reads "3",
// so a single call would have produced a quantity.
TEST(RecognizeBadgeQuantity, ReadsNothingWithoutABadgeACropOrAMagnifier) {
    struct Case {
        const char* name;
        std::int64_t frameSize;
        PixelRect badge;
        PixelRect text;
        bool scalerFails;
    };
    const std::vector<Case> cases{
        {"badge one pixel wide", 1024, {100, 40, 101, 50}, {120, 42, 300, 48}, false},
        {"badge one pixel high", 1024, {100, 40, 120, 41}, {120, 42, 300, 48}, false},
        {"crop of three pixels", 3, {0, 0, 2, 2}, {0, 0, 2, 2}, false},
        {"magnifier fails", 1024, {100, 40, 120, 50}, {120, 42, 300, 48}, true},
    };
    for (const Case& c : cases) {
        const PixelFrame frame = PixelPainter::blankFrame(c.frameSize, std::min<std::int64_t>(c.frameSize, 128), white);
        FakeTextRecognizer recognizer;
        recognizer.setDefaultLines({RecognizedTextLine{"3", 0.9, 0.0, 0.0, 1.0, 1.0}});
        FakeGreyImageScaler scaler;
        scaler.setFailing(c.scalerFails);
        EXPECT_EQ(recognizeBadgeQuantity(frame, c.badge, c.text, {recognizer, scaler}), std::nullopt) << c.name;
        EXPECT_TRUE(recognizer.calls().empty()) << c.name;
        // A failing scaler is still tried once per plan entry, since every size is in bounds, and
        // each attempt is skipped.
        EXPECT_EQ(scaler.calls(), c.scalerFails ? 6 : 0) << c.name;
    }
}

}  // namespace
}  // namespace halvex::tradingview
