/*
 * Checks that eventMessage gives each capture event and chart watcher report its line name and the
 * body built from that event's own payload, by comparing it with a table of expected pairs for
 * each variant.
 */
#include "helper/protocol/EventMessages.h"

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using nlohmann::json;

// Each case carries a payload with something in it, so a body built from the wrong field shows.
TEST(EventMessages, EachCaptureEventAndWatcherReportHasItsEventNameAndResultBody) {
    CaptureStatus status;
    status.phase = CapturePhase::inTrade;
    status.sourceId = "window:42";
    SegmentRecord segment;
    segment.id = "001-000001";
    TradeManifest manifest;
    manifest.sessionId = "t";
    const CapturePreviewFrame frame{"window:1", 2, 2, 1, 1, "AA=="};

    // The expected bodies come from the same toJSON the mapping calls, so this checks which name
    // and field each alternative uses, not the JSON encoding itself.
    const std::vector<std::tuple<CaptureEngineEvent, std::string, json>> captureCases = {
        {captureevent::Status{status}, "capture-status", toJSON(status)},
        {captureevent::Preview{frame}, "capture-preview", toJSON(frame)},
        {captureevent::SegmentFinalized{segment}, "segment-finalized", toJSON(segment)},
        {captureevent::TradeMarked{manifest}, "trade-marked", toJSON(manifest)},
        {captureevent::TradeCompleted{manifest}, "trade-completed", toJSON(manifest)},
        {captureevent::Failure{"No frames for 4.5s from Chart."}, "capture-error",
         json{{"message", "No frames for 4.5s from Chart."}}},
    };
    // A new alternative in CaptureEngineEvent changes the variant's size, so this stops the test
    // until the table has a case for it.
    ASSERT_EQ(captureCases.size(), std::variant_size_v<CaptureEngineEvent>);
    for (const auto& [event, name, result] : captureCases) {
        // The name is streamed into the failure message, so a mismatch says which case broke.
        EXPECT_EQ(eventMessage(event), (EventMessage{name, result})) << name;
    }

    ChartWatcherStatus watcherStatus;
    watcherStatus.phase = ChartWatcherStatus::phaseWatching;
    ChartPositionEvent position;
    position.position = 2;
    const std::vector<std::tuple<ChartWatcherEvent, std::string, json>> watcherCases = {
        {watcherStatus, "chart-watcher-status", toJSON(watcherStatus)},
        {position, "position", toJSON(position)},
        {ChartWatcherScanFailure{"OCR failed"}, "chart-watcher-error", json{{"message", "OCR failed"}}},
    };
    // The same completeness guard as for the capture cases, for the watcher's variant.
    ASSERT_EQ(watcherCases.size(), std::variant_size_v<ChartWatcherEvent>);
    for (const auto& [event, name, result] : watcherCases) {
        EXPECT_EQ(eventMessage(event), (EventMessage{name, result})) << name;
    }
}

}  // namespace
}  // namespace halvex
