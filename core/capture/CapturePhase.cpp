/*
 * Converts CapturePhase to and from its hyphenated names through one table that both functions
 * search in order.
 */
#include "core/capture/CapturePhase.h"

#include <array>
#include <utility>

namespace halvex {
namespace {

const std::array<std::pair<CapturePhase, std::string>, 7>& phaseNames() {
    static const std::array<std::pair<CapturePhase, std::string>, 7> names{{
        {CapturePhase::arming, "arming"},
        {CapturePhase::buffering, "buffering"},
        {CapturePhase::inTrade, "in-trade"},
        {CapturePhase::postRoll, "post-roll"},
        {CapturePhase::stalled, "stalled"},
        {CapturePhase::error, "error"},
        {CapturePhase::idle, "idle"},
    }};
    return names;
}

}  // namespace

const std::string& rawValue(CapturePhase phase) {
    for (const auto& [value, name] : phaseNames()) {
        if (value == phase) return name;
    }
    // Reached only for a value missing from the table; it falls back to the last entry, "idle".
    return phaseNames().back().second;
}

std::optional<CapturePhase> parseCapturePhase(const std::string& text) {
    for (const auto& [value, name] : phaseNames()) {
        // Exact match only: "in-trade" parses, "inTrade" and "In-Trade" do not.
        if (name == text) return value;
    }
    return std::nullopt;
}

}  // namespace halvex
