/*
 * Splits an analysis frame into chart panes, runs OCR over each pane cut out as its own rgba
 * frame, and lets a platform profile refine, reread and classify the texts. It returns the
 * classification with the texts in whole-frame coordinates. Pane bounds come from passPanes, which
 * asks the ChartOCRPass first and stores what chartPanes finds, so later readers of one scan get
 * the same split. When the frame has one pane, or no pane could be cut, the whole frame is read as
 * a single pane. Tags gathered by the rereads are attached to a detected observation by annotated.
 */
#include "core/chart/reading/ChartPaneRecognition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace halvex {

namespace {

// Key under which the OCR pass reads the undivided frame; pane reads use paneKey instead, so the
// two kinds of read never use the same key.
constexpr const char* kWholeImageKey = "whole";

// A pane is keyed by its column range alone, e.g. columns 0 to 320 give "pane:0-320", not by its
// index in the split.
std::string paneKey(const PixelFrame::PaneBounds& bounds) {
    return "pane:" + std::to_string(bounds.minX) + "-" + std::to_string(bounds.maxX);
}

// The columns [minX, maxX) over the full height as a frame of their own, in rgba order like every
// image the readers draw; nothing when the columns are not all inside the frame's pixels.
std::optional<PixelFrame> cutColumns(const PixelFrame& frame, const PixelFrame::PaneBounds& bounds) {
    // Rejects an incomplete frame and any range that is empty, starts left of column 0 or ends
    // past the frame's width, so every row copy below stays inside the source row.
    if (!frame.isComplete() || bounds.minX < 0 || bounds.maxX > frame.width || bounds.maxX <= bounds.minX) {
        return std::nullopt;
    }
    const std::int64_t width = bounds.maxX - bounds.minX;
    // Four bytes per pixel: columns [100, 300) give width 200 and 800 bytes per row.
    const auto rowBytes = static_cast<std::size_t>(width * 4);
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(frame.height));
    for (std::int64_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* source = frame.row(y) + bounds.minX * 4;
        std::uint8_t* target = bytes.data() + static_cast<std::size_t>(y) * rowBytes;
        std::memcpy(target, source, rowBytes);
        // Swapping bytes 0 and 2 of each pixel turns bgra into rgba; rgba input is copied as it
        // is.
        if (frame.channelOrder == PixelFrame::ChannelOrder::bgra) {
            for (std::size_t x = 0; x < rowBytes; x += 4) std::swap(target[x], target[x + 2]);
        }
    }
    return PixelFrame::fromBytes(width, frame.height, std::move(bytes));
}

}  // namespace

std::vector<PixelFrame::PaneBounds> chartPanes(const PixelFrame& frame, const PixelFrame& sourceFrame) {
    // Only a complete source that is strictly wider than a non-empty analysis frame counts as
    // reduced; otherwise the analysis frame itself is searched.
    const bool reduced = sourceFrame.isComplete() && sourceFrame.width > frame.width && frame.width > 0;
    if (!reduced) return frame.detectChartPanes();
    // Resampling spreads a one-pixel divider over two blended columns that no longer stand out
    // from their neighbours, so the dividers are looked for where they are still sharp.
    const double scale = static_cast<double>(frame.width) / static_cast<double>(sourceFrame.width);
    // Source columns are scaled, rounded to the nearest column and clamped to the frame: with a
    // 2000-column source and a 1000-column frame, a pane starting at source column 1001 starts at
    // llround(500.5) = 501.
    std::vector<PixelFrame::PaneBounds> panes = sourceFrame.detectChartPanes();
    for (PixelFrame::PaneBounds& pane : panes) {
        pane.minX = std::clamp<std::int64_t>(std::llround(static_cast<double>(pane.minX) * scale), 0, frame.width);
        pane.maxX = std::clamp<std::int64_t>(std::llround(static_cast<double>(pane.maxX) * scale), 0, frame.width);
    }
    // A lone pane is reset to the full analysis width, so rounding cannot leave edge columns
    // outside it.
    if (panes.size() == 1) panes.front() = {0, frame.width};
    return panes;
}

std::vector<PixelFrame::PaneBounds> passPanes(const PixelFrame& frame, const PixelFrame& sourceFrame, ChartOCRPass& ocr) {
    // A split already stored for this frame size is returned as it is; only the first call for a
    // size detects panes and stores them.
    if (auto known = ocr.panes(frame.width, frame.height)) return std::move(*known);
    std::vector<PixelFrame::PaneBounds> panes = chartPanes(frame, sourceFrame);
    ocr.storePanes(frame.width, frame.height, panes);
    return panes;
}

namespace {

// Each raw text goes through the profile's enrich against the frame it was read from (a pane cut
// or the whole frame), keeping order and count.
std::vector<ChartOCRCandidate> refined(const ChartPlatformProfile& profile, const std::vector<ChartOCRCandidate>& raw,
                                       const PixelFrame& frame, const ChartRecognitionTools& tools) {
    std::vector<ChartOCRCandidate> out;
    out.reserve(raw.size());
    for (const ChartOCRCandidate& candidate : raw) out.push_back(profile.enrich(candidate, frame, tools));
    return out;
}

}  // namespace

ChartReading recognizePanes(const ChartPlatformProfile& profile, const PixelFrame& frame, const PixelFrame& sourceFrame,
                            double observedAt, ChartOCRPass& ocr, const std::optional<std::string>& windowTitle) {
    const ChartRecognitionTools& tools = ocr.tools();
    const std::vector<PixelFrame::PaneBounds> panes = passPanes(frame, sourceFrame, ocr);

    // Only a split layout takes this path; a one-pane result goes straight to the whole-frame read
    // below.
    if (panes.size() > 1) {
        const auto count = static_cast<std::int64_t>(panes.size());
        const auto frameWidth = static_cast<double>(frame.width);
        std::vector<ChartPaneReading> readings;
        std::vector<ChartOCRCandidate> candidates;
        std::map<std::int64_t, std::vector<std::string>> evidenceByPane;
        // index is the pane's place in the full split and count the number of all panes, even when
        // some are skipped, so ChartPane indices stay in step with the evidence map.
        for (std::int64_t index = 0; index < count; ++index) {
            const PixelFrame::PaneBounds& bounds = panes[static_cast<std::size_t>(index)];
            // Empty or uncuttable panes are skipped rather than read.
            if (bounds.maxX <= bounds.minX) continue;
            const std::optional<PixelFrame> paneFrame = cutColumns(frame, bounds);
            if (!paneFrame) continue;
            const std::vector<ChartOCRCandidate> raw = ocr.rawCandidates(paneFrame->view(), paneKey(bounds));
            // Edges normalised by frame width, e.g. columns [322, 640) of a 640-wide frame give
            // 322/640 ≈ 0.503 to 1.0.
            const ChartPane pane{index, count, static_cast<double>(bounds.minX) / frameWidth,
                                 static_cast<double>(bounds.maxX) / frameWidth};
            // operator[] creates this pane's evidence list, which the reread fills.
            std::vector<ChartOCRCandidate> texts =
                profile.readLabelsAtFullResolution(refined(profile, raw, *paneFrame, tools), sourceFrame, pane,
                                                   observedAt, evidenceByPane[index], tools);
            std::optional<std::string> symbol = profile.readSymbol(texts, windowTitle);
            // readings keep pane coordinates for the profile; a rescaled copy in frame coordinates
            // goes into the returned texts.
            for (ChartOCRCandidate& candidate : rescaled(texts, pane)) {
                candidates.push_back(std::move(candidate));
            }
            readings.push_back({pane, std::move(texts), std::move(symbol)});
        }
        // If every pane was skipped, control falls through to the whole-frame read.
        if (!readings.empty()) {
            ChartClassification classification = profile.classify(readings, observedAt);
            std::vector<std::string> evidence;
            // Only the evidence of the pane the classification names is attached; other panes'
            // tags are dropped.
            if (const auto& pane = classification.observation.pane) {
                if (const auto found = evidenceByPane.find(pane->index); found != evidenceByPane.end()) {
                    evidence = found->second;
                }
            }
            return {annotated(std::move(classification), evidence), std::move(candidates)};
        }
    }

    // Single-pane frame, or a split in which no pane could be read: the whole frame is read once.
    const std::vector<ChartOCRCandidate> raw = ocr.rawCandidates(frame.view(), kWholeImageKey);
    std::vector<std::string> evidence;
    std::vector<ChartOCRCandidate> texts = profile.readLabelsAtFullResolution(refined(profile, raw, frame, tools),
                                                                              sourceFrame, std::nullopt, observedAt,
                                                                              evidence, tools);
    std::optional<std::string> symbol = profile.readSymbol(texts, windowTitle);
    // The reading gets a copy of texts, since texts are also returned; with one pane they are
    // already frame coordinates.
    const std::vector<ChartPaneReading> readings{{ChartPane::single(), texts, std::move(symbol)}};
    return {annotated(profile.classify(readings, observedAt), evidence), std::move(texts)};
}

ChartClassification annotated(ChartClassification classification, const std::vector<std::string>& evidence) {
    // An undetected classification comes back unchanged, and the evidence is dropped.
    if (!classification.observation.detected) return classification;
    // Tags are applied from last to first, each through withEvidence.
    for (auto tag = evidence.rbegin(); tag != evidence.rend(); ++tag) {
        classification.observation = classification.observation.withEvidence(*tag);
    }
    return classification;
}

}  // namespace halvex
