/*
 * Maps CaptureFrameMode to and from its wire names "constant" and "changed", with a strict parser
 * that throws for any other text.
 */
#include "core/capture/CaptureFrameMode.h"

#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

// Function-local statics, so the returned references stay valid for the whole run.
const std::string& constantName() {
    static const std::string name = "constant";
    return name;
}
const std::string& changedName() {
    static const std::string name = "changed";
    return name;
}

}  // namespace

const std::string& rawValue(CaptureFrameMode mode) {
    // Any value other than changed is written as "constant".
    return mode == CaptureFrameMode::changed ? changedName() : constantName();
}

std::optional<CaptureFrameMode> parseCaptureFrameMode(const std::string& text) {
    if (text == constantName()) return CaptureFrameMode::constant;
    if (text == changedName()) return CaptureFrameMode::changed;
    return std::nullopt;
}

CaptureFrameMode parseCaptureFrameModeStrict(const std::string& text) {
    if (const auto mode = parseCaptureFrameMode(text)) return *mode;
    // For example "Changed" is refused, and the message quotes it exactly as received.
    throw HalvexNativeError::invalidPayload("frameMode must be \"constant\" or \"changed\", not \"" + text + "\".");
}

}  // namespace halvex
