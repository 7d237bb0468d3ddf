#pragma once

namespace halvex::protocol::event {

// The names of the helper's event lines ("event" in {"event":…,"result":…,"type":"event"}); the
// helper writes them and the client reads them through these constants.
inline constexpr const char* hello = "hello";
inline constexpr const char* protocolError = "protocol-error";
inline constexpr const char* captureStatus = "capture-status";
inline constexpr const char* capturePreview = "capture-preview";
inline constexpr const char* segmentFinalized = "segment-finalized";
inline constexpr const char* tradeMarked = "trade-marked";
inline constexpr const char* tradeCompleted = "trade-completed";
inline constexpr const char* captureError = "capture-error";
inline constexpr const char* chartPosition = "position";
inline constexpr const char* chartWatcherStatus = "chart-watcher-status";
inline constexpr const char* chartWatcherError = "chart-watcher-error";

}  // namespace halvex::protocol::event
