#pragma once

#include <optional>
#include <string>

namespace halvex {

// Which frames a capture records: every frame at the configured rate ("constant"), or only frames
// whose captured area changed since the last one, with a floor of one a second and one at every
// segment boundary ("changed").
enum class CaptureFrameMode { constant, changed };

const std::string& rawValue(CaptureFrameMode mode);
std::optional<CaptureFrameMode> parseCaptureFrameMode(const std::string& text);
// As parseCaptureFrameMode, but throws HalvexNativeError invalidPayload quoting the text as received.
CaptureFrameMode parseCaptureFrameModeStrict(const std::string& text);

}  // namespace halvex
