#pragma once

#include <optional>
#include <string>

namespace halvex {

// Where a capture stands: starting, buffering with no trade open, a trade open or waiting out its
// post-roll, frames stalled, a writer or stream fault, or stopped.
enum class CapturePhase { arming, buffering, inTrade, postRoll, stalled, error, idle };

// "arming", "buffering", "in-trade", "post-roll", "stalled", "error", "idle".
const std::string& rawValue(CapturePhase phase);
std::optional<CapturePhase> parseCapturePhase(const std::string& text);

}  // namespace halvex
