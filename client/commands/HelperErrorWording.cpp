/*
 * Rewords the helper's error texts for a terminal. Known fragments are tested in a fixed order and
 * the first match decides the wording and whether the exit counts as a usage error. Display
 * problems are tested before the source-gone shape, because a source-gone text can carry a display
 * failure inside it. Payload errors swap a known field name for its flag. Any other text is passed
 * through unchanged and is not treated as a usage error.
 */
#include "client/commands/HelperErrorWording.h"

#include <array>
#include <utility>

namespace halvex::client {
namespace {

// The helper's own prefix for payload validation errors; the field name follows directly after it.
constexpr const char* invalidPayloadPrefix = "Invalid payload: ";
// A source-gone text is this prefix, the source id and then the suffix below; the id is whatever
// lies between them.
constexpr const char* sourceGonePrefix = "Capture source ";
constexpr const char* sourceGoneSuffix = " is no longer available. Refresh the source list and try again.";

// The payload fields halvexctl fills from its flags.
constexpr std::array<std::pair<const char*, const char*>, 12> flagOfField{{
    {"fps", "--fps"},
    {"segmentSeconds", "--segment-seconds"},
    {"bufferSeconds", "--buffer-seconds"},
    {"preRollSeconds", "--pre-roll"},
    {"postRollSeconds", "--post-roll"},
    {"recordMode", "--mode"},
    {"scanIntervalMilliseconds", "--scan-interval"},
    {"chartPlatform", "--platform"},
    {"durationSeconds", "--seconds"},
    {"maxWidth", "--max-width"},
    {"sampleIntervalMilliseconds", "--sample-interval"},
    {"symbol", "--symbol"},
}};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

PeopleMessage wordedForPeople(const std::string& helperText, const std::optional<std::string>& display) {
    // Tested first: the helper can wrap this cause inside a source-gone text, and the missing
    // DISPLAY is then the thing to tell the user.
    if (contains(helperText, "No X display is set")) {
        return {"There is no X display to record: DISPLAY is not set. Run halvexctl in your desktop session or set "
                "DISPLAY (for example DISPLAY=:0); `halvexctl demo` starts a virtual display of its own.",
                false};
    }
    if (contains(helperText, "The X server connection failed") || contains(helperText, "invalid screen")) {
        // When no DISPLAY was passed, the text says "named by DISPLAY" instead of naming a
        // display.
        return {"Cannot reach the X display " + display.value_or("named by DISPLAY") +
                    ": no X server answers there, or this user may not use it (see XAUTHORITY and xhost).",
                false};
    }
    if (helperText.starts_with(sourceGonePrefix) && helperText.ends_with(sourceGoneSuffix)) {
        // Cuts out the id between the fixed prefix and suffix: "Capture source 999 is no longer
        // available. Refresh the source list and try again." yields "999".
        const std::string id = helperText.substr(std::string(sourceGonePrefix).size(),
                                                 helperText.size() - std::string(sourceGonePrefix).size() -
                                                     std::string(sourceGoneSuffix).size());
        return {"There is no source " + id + " to record (a window may have closed); `halvexctl sources` lists "
                "the windows and displays that can be recorded.",
                true};
    }
    if (helperText.starts_with(invalidPayloadPrefix)) {
        const std::string rest = helperText.substr(std::string(invalidPayloadPrefix).size());
        for (const auto& [field, flag] : flagOfField) {
            // The trailing space makes the field match only as a whole word, so a field can never
            // match the start of a longer field name.
            const std::string named = std::string(field) + " ";
            // Keeps everything after the field name, including its leading space: "fps must be
            // between 1 and 60." becomes "--fps must be between 1 and 60.".
            if (rest.starts_with(named)) return {flag + rest.substr(std::string(field).size()), true};
        }
        // For an unlisted field, only the "Invalid payload: " prefix is dropped; the message is
        // still a usage error.
        return {rest, true};
    }
    return {helperText, false};
}

}  // namespace halvex::client
