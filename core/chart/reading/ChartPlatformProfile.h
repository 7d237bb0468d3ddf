#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartPaneMerge.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex {

// What makes the shared pane recognition pass specific to one chart platform: how a raw text is
// refined with pixel analysis, how located labels are reread at full resolution, how the symbol is
// read and how the pane readings are classified. Implementations are stateless and may be used from
// any thread; every operation runs on its caller's thread.
class ChartPlatformProfile {
public:
    virtual ~ChartPlatformProfile() = default;

    // The raw text with what the pixels around it say (roles, badge, quantity hint).
    virtual ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                                     const ChartRecognitionTools& tools) const = 0;
    // The texts with located labels reread from the full-resolution `sourceFrame`; `pane` is absent
    // for a single-pane frame. `evidence` collects the reread's tags (each at most once). Reread
    // failures are swallowed: the texts then come back as they were.
    virtual std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                                      const PixelFrame& sourceFrame,
                                                                      const std::optional<ChartPane>& pane,
                                                                      double observedAt,
                                                                      std::vector<std::string>& evidence,
                                                                      const ChartRecognitionTools& tools) const = 0;
    // The instrument symbol of one pane from its texts; `windowTitle` is the watched window's
    // title when the caller knows it (a platform may read the symbol from it).
    virtual std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                                  const std::optional<std::string>& windowTitle) const = 0;
    // The reading of all panes, with the strongest position tracked.
    virtual ChartClassification classify(const std::vector<ChartPaneReading>& panes, double observedAt) const = 0;
};

}  // namespace halvex
