#pragma once

#include <string>
#include <variant>

#include "core/capture/CapturePreviewFrame.h"
#include "core/capture/CaptureStatus.h"
#include "core/capture/SegmentRecord.h"
#include "core/capture/TradeManifest.h"

namespace halvex {

// The cases of CaptureEngineEvent, one payload each.
namespace captureevent {

struct Status {
    CaptureStatus status;
    bool operator==(const Status&) const = default;
};
struct Preview {
    CapturePreviewFrame frame;
    bool operator==(const Preview&) const = default;
};
struct SegmentFinalized {
    SegmentRecord segment;
    bool operator==(const SegmentFinalized&) const = default;
};
// A trade was marked, or ended without completing yet.
struct TradeMarked {
    TradeManifest manifest;
    bool operator==(const TradeMarked&) const = default;
};
struct TradeCompleted {
    TradeManifest manifest;
    bool operator==(const TradeCompleted&) const = default;
};
// Any capture-side problem: stall, stream stop, restart failure, writer fault, manifest failure.
struct Failure {
    std::string message;
    bool operator==(const Failure&) const = default;
};

}  // namespace captureevent

// Every report of the capture engine, as it reaches the event sink.
using CaptureEngineEvent =
    std::variant<captureevent::Status, captureevent::Preview, captureevent::SegmentFinalized,
                 captureevent::TradeMarked, captureevent::TradeCompleted, captureevent::Failure>;

}  // namespace halvex
