#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/capture/CaptureEngineEvent.h"
#include "core/chart/records/ChartWatcherEvent.h"

namespace halvex {

// An event as the control channel carries it: the event line's name and its result body.
struct EventMessage {
    std::string event;
    nlohmann::json result;

    bool operator==(const EventMessage&) const = default;
};

// The one mapping from the capture engine's events to event lines ("capture-status",
// "trade-completed", …); a failure carries {"message": text}.
EventMessage eventMessage(const CaptureEngineEvent& event);
// Likewise for a chart watcher's reports ("chart-watcher-status", "position",
// "chart-watcher-error").
EventMessage eventMessage(const ChartWatcherEvent& event);

}  // namespace halvex
