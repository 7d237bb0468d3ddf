/*
 * Tests recognizePanes, which runs a ChartOCRPass over a chart frame pane by pane and hands each
 * pane's texts to a platform profile, followed by one classification of all panes.
 * RecordingProfile records what each hook receives and returns scripted evidence and a scripted
 * classification; the fake recogniser scripts lines or a failure per call. The tests check the
 * pane split and the coordinates texts come back in. They check which frame each hook sees and the
 * reuse of a pass's results for the same frame. They also cover stored splits, recogniser failure,
 * TradingView badge marking, divider detection in the full-resolution frame, and how gathered tags
 * join an observation.
 */
#include "core/chart/reading/ChartPaneRecognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/platforms/tradingview/TradingViewProfile.h"
#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/PixelFrameResampling.h"
#include "core/support/PlatformError.h"

namespace halvex::tradingview {
namespace {

using Color = PixelPainter::Color;

// Passed through the pass to the profile, which compares it for exact equality in two hooks.
constexpr double kObservedAt = 1'700'000'000.25;

// A white chart with green candles, split by a dark divider at columns [500, 502) when `divided`.
PixelFrame chartFrame(bool divided, PixelFrame::ChannelOrder order = PixelFrame::ChannelOrder::rgba) {
    PixelFrame frame = PixelPainter::blankFrame(1000, 400, Color::hex(0xffffff), order);
    PixelPainter painter(frame);
    // Candles every 13 columns, five wide, with tops and bottoms varying by column.
    for (std::int64_t x = 7; x < 1000; x += 13) painter.fillRect({x, 100 + x % 90, x + 5, 220 + x % 70}, Color::hex(0x089981));
    if (divided) painter.verticalDivider(500, 2, Color::hex(0x434651));
    return frame;
}

// A profile that shows what the pass hands it: it marks each refined text with the width of the
// frame it was refined against, gathers scripted evidence per pane, names the symbol after the
// pane and returns a scripted classification.
class RecordingProfile final : public ChartPlatformProfile {
public:
    struct Reread {
        std::optional<ChartPane> pane;
        std::int64_t sourceWidth = 0;
        std::vector<std::string> texts;
    };

    // The rejection reason records the size and channel order of the frame enrich was given; the
    // first test expects the pane's own 500×400 frame.
    ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                             const ChartRecognitionTools&) const override {
        ChartOCRCandidate refined = candidate;
        // The frame it was refined against, where the reasons go (a free text the pass keeps).
        refined.rejectionReason = "refined@" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                  (frame.channelOrder == PixelFrame::ChannelOrder::rgba ? " rgba" : " bgra");
        return refined;
    }

    // Records the pane, the source width and the texts. It appends the scripted evidence for the
    // pane's index, −1 when read without a pane, and returns the candidates unchanged.
    std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                              const PixelFrame& sourceFrame,
                                                              const std::optional<ChartPane>& pane, double observedAt,
                                                              std::vector<std::string>& evidence,
                                                              const ChartRecognitionTools&) const override {
        EXPECT_EQ(observedAt, kObservedAt);
        Reread reread{pane, sourceFrame.width, {}};
        for (const ChartOCRCandidate& candidate : candidates) reread.texts.push_back(candidate.text);
        rereads.push_back(reread);
        const std::int64_t index = pane ? pane->index : -1;
        if (const auto found = evidenceByPane.find(index); found != evidenceByPane.end()) {
            evidence.insert(evidence.end(), found->second.begin(), found->second.end());
        }
        return candidates;
    }

    std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                          const std::optional<std::string>& windowTitle) const override {
        titles.push_back(windowTitle);
        // The symbol carries the candidate count, so each pane's reading shows how many texts
        // reached it.
        return "SYM" + std::to_string(candidates.size());
    }

    ChartClassification classify(const std::vector<ChartPaneReading>& panes, double observedAt) const override {
        EXPECT_EQ(observedAt, kObservedAt);
        classified = panes;
        return classification;
    }

    std::map<std::int64_t, std::vector<std::string>> evidenceByPane;  // -1: no pane
    ChartClassification classification;
    // Mutable because the hooks are const overrides that still record their calls.
    mutable std::vector<Reread> rereads;
    mutable std::vector<std::optional<std::string>> titles;
    mutable std::vector<ChartPaneReading> classified;
};

ChartTradeObservation observation(bool detected, std::optional<ChartPane> pane, std::vector<std::string> evidence) {
    ChartTradeObservation result;
    result.observedAt = kObservedAt;
    result.detected = detected;
    result.pane = pane;
    result.evidence = std::move(evidence);
    return result;
}

class ChartPaneRecognitionTest : public ::testing::Test {
protected:
    FakeTextRecognizer recognizer;
    FakeGreyImageScaler scaler;
    ChartOCRPass pass{{recognizer, scaler}};
    RecordingProfile profile;
    // Spans are fractions of the frame width: 500 / 1000 = 0.5 and 502 / 1000 = 0.502, either side
    // of the divider.
    const ChartPane left{0, 2, 0.0, 0.5};
    const ChartPane right{1, 2, 0.502, 1.0};
};

// The frame at twice its size, each pixel four times, as the full-resolution capture it came from.
PixelFrame doubled(const PixelFrame& frame) {
    // Keeps the channel order, so doubling a bgra frame gives a bgra source.
    PixelFrame big = PixelPainter::blankFrame(frame.width * 2, frame.height * 2, Color::hex(0xffffff), frame.channelOrder);
    std::uint8_t* bytes = big.mutableBytes();
    for (std::int64_t y = 0; y < big.height; ++y) {
        for (std::int64_t x = 0; x < big.width; ++x) {
            // Each target pixel copies the four bytes of the pixel at half its coordinates; the
            // destination offset takes rows as exactly width × 4 bytes.
            std::copy_n(frame.row(y / 2) + (x / 2) * 4, 4, bytes + (y * big.width + x) * 4);
        }
    }
    return big;
}

TEST_F(ChartPaneRecognitionTest, EachPaneIsReadOnItsOwnAndAnEmptyOneStillCounts) {
    const PixelFrame frame = chartFrame(true);
    const PixelFrame source = doubled(chartFrame(true, PixelFrame::ChannelOrder::bgra));
    // Scripted per call in order: the left pane gets one line, the right pane none.
    recognizer.scriptLines({{"+12.50 USD", 0.9, 0.2, 0.5, 0.4, 0.05}});
    recognizer.scriptLines({});
    profile.evidenceByPane = {{0, {"left-a"}}, {1, {"right-a", "right-b"}}};
    profile.classification.observation = observation(true, right, {"classifier"});

    const ChartReading reading = recognizePanes(profile, frame, source, kObservedAt, pass, "ESZ4 chart");

    const auto calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].width, 500);
    // The recogniser sees the two panes cut from the analysis frame, 500 and 498 wide around the
    // divider. They come in the frame's rgba order, although the source is bgra.
    EXPECT_EQ(calls[1].width, 498);
    EXPECT_EQ(calls[0].height, 400);
    EXPECT_EQ(calls[0].format, PixelFormat::rgba);
    // After the scan, the pass answers this split for a 1000×400 frame.
    EXPECT_EQ(pass.panes(1000, 400), (std::vector<PixelFrame::PaneBounds>{{0, 500}, {502, 1000}}));

    ASSERT_EQ(profile.rereads.size(), 2u);
    EXPECT_EQ(profile.rereads[0].pane, left);
    EXPECT_EQ(profile.rereads[1].pane, right);
    // The full-resolution reread receives the doubled source, 2000 wide, not the analysis frame.
    EXPECT_EQ(profile.rereads[0].sourceWidth, 2000);
    EXPECT_EQ(profile.titles, (std::vector<std::optional<std::string>>{"ESZ4 chart", "ESZ4 chart"}));

    ASSERT_EQ(profile.classified.size(), 2u);
    EXPECT_EQ(profile.classified[0].pane, left);
    ASSERT_EQ(profile.classified[0].candidates.size(), 1u);
    EXPECT_EQ(profile.classified[0].candidates[0].rejectionReason, "refined@500x400 rgba");
    EXPECT_EQ(profile.classified[0].candidates[0].x, 0.2);  // pane coordinates
    EXPECT_EQ(profile.classified[0].symbol, "SYM1");
    EXPECT_EQ(profile.classified[1], (ChartPaneReading{right, {}, "SYM0"}));

    // The returned texts are in frame coordinates; only the tracked pane's tags are added, in order.
    ASSERT_EQ(reading.candidates.size(), 1u);
    // Frame coordinates: the left pane spans half the width, so x 0.2 becomes 0.2 × 0.5 = 0.1 and
    // width 0.4 becomes 0.2. y is unchanged because panes split only columns.
    EXPECT_DOUBLE_EQ(reading.candidates[0].x, 0.1);
    EXPECT_DOUBLE_EQ(reading.candidates[0].width, 0.2);
    EXPECT_DOUBLE_EQ(reading.candidates[0].y, 0.5);
    // The observation names the right pane, so its two tags go in front of the classifier's and
    // the left pane's tag is left out.
    EXPECT_EQ(reading.classification.observation.evidence,
              (std::vector<std::string>{"right-a", "right-b", "classifier"}));
}

TEST_F(ChartPaneRecognitionTest, ASecondReaderOfTheScanIsAnsweredFromThePass) {
    const PixelFrame frame = chartFrame(true);
    recognizer.setDefaultLines({{"+1.00 USD", 0.9, 0.2, 0.5, 0.4, 0.05}});
    const ChartReading first = recognizePanes(profile, frame, frame, kObservedAt, pass);
    EXPECT_EQ(pass.visionPasses(), 2);

    // The first call made one vision pass per pane. The second call on the same frame leaves that
    // count, the recogniser's calls and the reading unchanged.
    const ChartReading second = recognizePanes(profile, frame, frame, kObservedAt, pass);
    EXPECT_EQ(pass.visionPasses(), 2);
    EXPECT_EQ(recognizer.calls().size(), 2u);
    EXPECT_EQ(second, first);
}

TEST_F(ChartPaneRecognitionTest, OnePaneIsReadWholeWithoutAPane) {
    const PixelFrame frame = chartFrame(false, PixelFrame::ChannelOrder::bgra);
    recognizer.scriptLines({{"+12.50 USD", 0.9, 0.2, 0.5, 0.4, 0.05}});
    // Read without a pane, the reread files its evidence under −1.
    profile.evidenceByPane = {{-1, {"first", "second"}}};
    profile.classification.observation = observation(true, ChartPane::single(), {"classifier"});

    const ChartReading reading = recognizePanes(profile, frame, frame, kObservedAt, pass);

    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_EQ(recognizer.calls()[0].width, 1000);
    // bgra here because the analysis frame itself is bgra.
    EXPECT_EQ(recognizer.calls()[0].format, PixelFormat::bgra);
    ASSERT_EQ(profile.rereads.size(), 1u);
    EXPECT_FALSE(profile.rereads[0].pane);
    ASSERT_EQ(profile.classified.size(), 1u);
    EXPECT_EQ(profile.classified[0].pane, ChartPane::single());
    EXPECT_EQ(profile.classified[0].symbol, "SYM1");
    ASSERT_EQ(reading.candidates.size(), 1u);
    // One pane covers the whole frame, so pane and frame coordinates agree.
    EXPECT_EQ(reading.candidates[0].x, 0.2);
    EXPECT_EQ(reading.candidates[0].rejectionReason, "refined@1000x400 bgra");
    EXPECT_EQ(reading.classification.observation.evidence,
              (std::vector<std::string>{"first", "second", "classifier"}));

    // The same frame again: the "whole" result is reused.
    recognizePanes(profile, frame, frame, kObservedAt, pass);
    EXPECT_EQ(pass.visionPasses(), 1);
}

TEST_F(ChartPaneRecognitionTest, AKnownSplitIsUsedAndUnreadablePanesAreSkipped) {
    const PixelFrame frame = chartFrame(false);
    // The stored split wins over the undivided frame. An empty pane and one reaching past column
    // 1000 are skipped, and the kept pane keeps position 1 among 3 with span 0.0 to 0.4. With no
    // usable pane, the whole frame is read without a pane.
    const struct {
        const char* name;
        std::vector<PixelFrame::PaneBounds> split;
        std::vector<std::int64_t> recognizedWidths;
        std::vector<std::optional<ChartPane>> rereadPanes;
    } cases[] = {
        {"the stored split, not the frame's", {{0, 300}, {300, 1000}}, {300, 700},
         {ChartPane{0, 2, 0.0, 0.3}, ChartPane{1, 2, 0.3, 1.0}}},
        {"an empty pane and one past the edge are skipped", {{0, 0}, {0, 400}, {400, 1200}}, {400},
         {ChartPane{1, 3, 0.0, 0.4}}},
        {"no pane left to read: the whole frame", {{0, 0}, {900, 1200}}, {1000}, {std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recogniser and pass per case keep calls and stored splits apart; the shared
        // profile's rereads are cleared for the same reason.
        FakeTextRecognizer fresh;
        ChartOCRPass scan({fresh, scaler});
        scan.storePanes(frame.width, frame.height, c.split);
        profile.rereads.clear();
        recognizePanes(profile, frame, frame, kObservedAt, scan);
        std::vector<std::int64_t> widths;
        for (const auto& call : fresh.calls()) widths.push_back(call.width);
        EXPECT_EQ(widths, c.recognizedWidths);
        std::vector<std::optional<ChartPane>> panes;
        for (const auto& reread : profile.rereads) panes.push_back(reread.pane);
        EXPECT_EQ(panes, c.rereadPanes);
    }
}

TEST_F(ChartPaneRecognitionTest, RecogniserFailureEndsThePass) {
    const PixelFrame frame = chartFrame(true);
    recognizer.scriptLines({{"+12.50 USD", 0.9, 0.2, 0.5, 0.4, 0.05}});
    // The second call, for the right pane, fails. The error propagates as PlatformError before
    // classify is reached, and the pass counts only the first pane.
    recognizer.scriptFailure("engine gone");
    EXPECT_THROW(recognizePanes(profile, frame, frame, kObservedAt, pass), PlatformError);
    EXPECT_TRUE(profile.classified.empty());
    EXPECT_EQ(pass.visionPasses(), 1);
}

TEST_F(ChartPaneRecognitionTest, TheTradingViewProfileMarksTheBadgeOfARecognisedLabel) {
    PixelFrame frame = chartFrame(false);
    PixelPainter painter(frame);
    // A line and a badge in one colour at the label's row, then a white box right of the badge
    // where the recogniser reports the label text.
    painter.horizontalLine(302, 0, 600, Color::hex(0x2962ff));
    painter.badge({600, 290, 625, 314}, Color::hex(0x2962ff));
    painter.fillRect({625, 290, 720, 314}, Color::hex(0xffffff));
    const ChartNormalizedRect box = frame.normalizedRect({632, 294, 690, 310});
    recognizer.scriptLines({{"+12.50 USD", 0.9, box.x, box.y, box.width, box.height}});

    const ChartReading reading = recognizePanes(TradingViewProfile(), frame, frame, kObservedAt, pass);
    ASSERT_EQ(reading.candidates.size(), 1u);
    EXPECT_EQ(reading.candidates[0].visualRole, parseChartVisualRole("active-long"));
    EXPECT_EQ(reading.candidates[0].badgeRect, frame.normalizedRect({600, 290, 625, 314}));
    EXPECT_EQ(reading.classification.observation.observedAt, kObservedAt);
}

TEST(ChartPanesTest, DividersBlurredByTheReductionAreFoundInTheFullResolutionFrame) {
    // A one-pixel divider on an odd column: a 0.889 reduction blends it into two columns, neither
    // of which stands out from the charts any more.
    PixelFrame source = PixelPainter::blankFrame(2880, 1620, Color::hex(0x131722));
    PixelPainter painter(source);
    for (std::int64_t x = 7; x < 2880; x += 13) painter.fillRect({x, 300 + x % 90, x + 5, 620 + x % 70}, Color::hex(0x089981));
    painter.verticalDivider(1441, 1, Color::hex(0x363a45));
    const std::optional<PixelFrame> reduced = resampledFrame(source, 2560, 1440);
    ASSERT_TRUE(reduced);
    // After the reduction, the analysis frame alone shows a single pane.
    ASSERT_EQ(reduced->detectChartPanes().size(), 1u);

    const std::vector<PixelFrame::PaneBounds> panes = chartPanes(*reduced, source);
    // 1441 × 2560 / 2880 ≈ 1280.9, so in reduced columns the divider takes column 1281, between
    // the two panes.
    EXPECT_EQ(panes, (std::vector<PixelFrame::PaneBounds>{{0, 1281}, {1282, 2560}}));
    // Without a larger source the analysis frame is all there is.
    EXPECT_EQ(chartPanes(source, source), source.detectChartPanes());
    EXPECT_EQ(chartPanes(*reduced, *reduced).size(), 1u);
}

TEST(ChartPaneAnnotationTest, GatheredTagsGoInFrontOfADetectedObservationInOrder) {
    const struct {
        const char* name;
        bool detected;
        std::vector<std::string> tags;
        std::vector<std::string> expected;
    } cases[] = {
        {"detected", true, {"a", "b"}, {"a", "b", "c"}},
        {"no tags", true, {}, {"c"}},
        {"undetected stays as it is", false, {"a", "b"}, {"c"}},
    };
    for (const auto& c : cases) {
        ChartClassification classification;
        classification.observation = observation(c.detected, std::nullopt, {"c"});
        // Tags go in front of the existing evidence, in their order, only for a detected
        // observation; an undetected one keeps its evidence as it is.
        EXPECT_EQ(annotated(classification, c.tags).observation.evidence, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace halvex::tradingview
