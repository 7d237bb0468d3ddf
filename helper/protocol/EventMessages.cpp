/*
 * Maps each alternative of the capture engine's and the chart watcher's event variants to a line
 * name and a JSON body, through one overload set that std::visit applies. Most bodies are the
 * payload's own toJSON, and the two failure alternatives wrap their text as {"message": text}.
 */
#include "helper/protocol/EventMessages.h"

#include "helper/protocol/EventNames.h"

namespace halvex {
namespace {

// Gives capture and watcher failures one body shape, so a client reads an error's text from the
// same key either way.
nlohmann::json messageBody(const std::string& text) { return {{"message", text}}; }

// Both eventMessage overloads visit with this one visitor, and std::visit does not compile without
// a matching overload for every alternative, so a new event must get a line here.
struct MessageFor {
    EventMessage operator()(const captureevent::Status& e) const { return {protocol::event::captureStatus, toJSON(e.status)}; }
    EventMessage operator()(const captureevent::Preview& e) const {
        return {protocol::event::capturePreview, toJSON(e.frame)};
    }
    EventMessage operator()(const captureevent::SegmentFinalized& e) const {
        return {protocol::event::segmentFinalized, toJSON(e.segment)};
    }
    EventMessage operator()(const captureevent::TradeMarked& e) const {
        return {protocol::event::tradeMarked, toJSON(e.manifest)};
    }
    EventMessage operator()(const captureevent::TradeCompleted& e) const {
        return {protocol::event::tradeCompleted, toJSON(e.manifest)};
    }
    EventMessage operator()(const captureevent::Failure& e) const {
        return {protocol::event::captureError, messageBody(e.message)};
    }
    EventMessage operator()(const ChartWatcherStatus& status) const {
        return {protocol::event::chartWatcherStatus, toJSON(status)};
    }
    EventMessage operator()(const ChartPositionEvent& position) const {
        return {protocol::event::chartPosition, toJSON(position)};
    }
    EventMessage operator()(const ChartWatcherScanFailure& failure) const {
        return {protocol::event::chartWatcherError, messageBody(failure.description)};
    }
};

}  // namespace

EventMessage eventMessage(const CaptureEngineEvent& event) { return std::visit(MessageFor{}, event); }

EventMessage eventMessage(const ChartWatcherEvent& event) { return std::visit(MessageFor{}, event); }

}  // namespace halvex
