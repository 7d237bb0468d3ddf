/*
 * Turns a user's source text into a SourceSelection. A type:digits id is taken as given, and the
 * word screen picks the first listed screen. Anything else is matched case-insensitively against
 * window names and application names, with exact matches taking precedence over substrings. No
 * match or several matches throw UsageError.
 */
#include "client/commands/SourceSelection.h"

#include "client/commands/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace halvex::client {
namespace {

std::string lowered(std::string text) {
    // The lambda takes an unsigned char, so tolower is never given a negative value for bytes
    // above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool isListedSourceId(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string type = text.substr(0, colon);
    const std::string id = text.substr(colon + 1);
    // Only window or screen with a nonempty all-digit id counts, so "window:" or "window:abc" fall
    // through to name matching.
    return (type == SourceType::window || type == SourceType::screen) && !id.empty() &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
}

SourceSelection splitListedSourceId(const std::string& id) {
    const auto colon = id.find(':');
    return {id.substr(0, colon), id.substr(colon + 1), ""};
}

SourceSelection selectSource(const std::string& text, const SourceCatalogListing& listing) {
    if (isListedSourceId(text)) {
        auto selection = splitListedSourceId(text);
        for (const auto& source : listing.sources) {
            // An unlisted id is still accepted and keeps an empty name.
            if (source.id == text) selection.name = source.name;
        }
        return selection;
    }
    const std::string wanted = lowered(text);
    std::vector<const NativeCaptureSource*> exact, partial;
    for (const auto& source : listing.sources) {
        // The word screen, in any case, returns the first screen in listing order before any name
        // is compared.
        if (wanted == SourceType::screen && source.type == SourceType::screen) {
            auto selection = splitListedSourceId(source.id);
            selection.name = source.name;
            return selection;
        }
        const std::string name = lowered(source.name), app = lowered(source.appName);
        if (name == wanted || app == wanted) exact.push_back(&source);
        else if (name.find(wanted) != std::string::npos || app.find(wanted) != std::string::npos) partial.push_back(&source);
    }
    // Exact matches shadow partial ones: "tradingview" equals one application name, so a title
    // that merely contains it is ignored.
    const auto& matches = exact.empty() ? partial : exact;
    if (matches.size() == 1) {
        auto selection = splitListedSourceId(matches.front()->id);
        selection.name = matches.front()->name;
        return selection;
    }
    if (matches.empty()) {
        throw UsageError("No source matches '" + text + "'. Run `halvexctl sources` to see the ids.");
    }
    std::string names;
    for (const auto* source : matches) names += "\n  " + source->id + "  " + source->name;
    throw UsageError("'" + text + "' matches several sources; name one by its id:" + names);
}

}  // namespace halvex::client
