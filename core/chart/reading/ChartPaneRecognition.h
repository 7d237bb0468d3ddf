#pragma once

#include <optional>
#include <string>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/reading/ChartPlatformProfile.h"
#include "core/chart/reading/ChartReading.h"

namespace halvex {

// The recognition pass over the panes of one analysis frame (rgba), refined, reread and classified
// by `profile`. `sourceFrame` is the full-resolution frame for rereads (it may be `frame` itself);
// `windowTitle` goes to the profile's symbol reading. Each pane is recognised through `ocr`, so a
// second reader of the same scan reuses the texts and the pane split. The returned texts are in
// whole-frame coordinates. Throws the recogniser's failure; runs on the caller's thread.
ChartReading recognizePanes(const ChartPlatformProfile& profile, const PixelFrame& frame, const PixelFrame& sourceFrame,
                            double observedAt, ChartOCRPass& ocr,
                            const std::optional<std::string>& windowTitle = std::nullopt);

// The chart panes of the analysis frame `frame`, in its columns. When `sourceFrame` is a larger,
// full-resolution copy, the dividers are found there and their columns scaled down to `frame`.
std::vector<PixelFrame::PaneBounds> chartPanes(const PixelFrame& frame, const PixelFrame& sourceFrame);

// The chart panes of `frame` as the pass knows them: found once per frame size (chartPanes) and
// kept in `ocr`, so every step of one scan works with the same panes.
std::vector<PixelFrame::PaneBounds> passPanes(const PixelFrame& frame, const PixelFrame& sourceFrame, ChartOCRPass& ocr);

// The classification with the gathered evidence tags put at the front of a detected observation.
ChartClassification annotated(ChartClassification classification, const std::vector<std::string>& evidence);

}  // namespace halvex
