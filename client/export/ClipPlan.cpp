/*
 * Builds and queries the clip plan: which segments of a trade manifest fall inside its retention
 * window, in start order, and which span of time the clip shows. planClip filters, removes
 * repeated ids, sorts and checks that all sizes match. planClipWithout removes segments whose
 * files are missing and then plans what is left. missingFiles lists a plan's absent files.
 * readTradeManifest loads a manifest and turns each kind of failure into its own ClipExportError.
 */
#include "client/export/ClipPlan.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace halvex::client {

std::vector<std::string> ClipPlan::initializationPaths() const {
    std::vector<std::string> paths;
    for (const auto& segment : segments) {
        // A linear search instead of a set keeps the paths in first-use order.
        if (std::find(paths.begin(), paths.end(), segment.initializationPath) == paths.end()) {
            paths.push_back(segment.initializationPath);
        }
    }
    return paths;
}

std::vector<std::vector<SegmentRecord>> ClipPlan::runsByInitialization() const {
    std::vector<std::vector<SegmentRecord>> runs;
    for (const auto& segment : segments) {
        // A new run starts whenever the initialization path changes, so inits A, B, A give three
        // runs, not two.
        if (runs.empty() || runs.back().back().initializationPath != segment.initializationPath) runs.emplace_back();
        runs.back().push_back(segment);
    }
    return runs;
}

ClipPlan planClip(const TradeManifest& manifest) {
    ClipPlan plan;
    const double windowStart = manifest.retainFrom;
    const std::optional<double> windowEnd = manifest.retainThrough;
    std::set<std::string> seen;
    for (const auto& segment : manifest.segments) {
        // A segment that only touches a bound contributes no frame inside the window.
        if (!(segment.endedAt > windowStart) || (windowEnd && !(segment.startedAt < *windowEnd))) continue;
        // Only the first record of a repeated id is kept, in manifest order, before sorting.
        if (!seen.insert(segment.id).second) continue;
        plan.segments.push_back(segment);
    }
    // stable_sort keeps manifest order among segments that start at the same time.
    std::stable_sort(plan.segments.begin(), plan.segments.end(),
                     [](const SegmentRecord& a, const SegmentRecord& b) { return a.startedAt < b.startedAt; });
    if (plan.segments.empty()) {
        throw ClipExportError("The manifest of trade \"" + manifest.sessionId +
                              "\" lists no segment inside its window; there is nothing to export.");
    }
    // Every segment is compared with the earliest one after sorting, so the message names that
    // segment and the first one that differs from it.
    for (const auto& segment : plan.segments) {
        const auto& first = plan.segments.front();
        if (segment.width != first.width || segment.height != first.height) {
            throw ClipExportError("The trade's segments have different sizes (" + first.id + " is " +
                                  std::to_string(first.width) + "x" + std::to_string(first.height) + ", " + segment.id +
                                  " is " + std::to_string(segment.width) + "x" + std::to_string(segment.height) +
                                  "); they cannot be joined without re-encoding.");
        }
    }
    const double recordedStart = plan.segments.front().startedAt;
    const double recordedEnd = plan.segments.back().endedAt;
    // A window 90–102.5 over a recording starting at 100 gives a start of 100, because the clip
    // cannot begin before the first recorded frame.
    plan.presentationStart = std::max(windowStart, recordedStart);
    plan.presentationEnd = windowEnd ? std::min(*windowEnd, recordedEnd) : recordedEnd;
    // True for an open trade, or for a window end after the last recorded end (110 over a
    // recording to 105); an end of exactly 105 is not early.
    plan.endsEarly = !windowEnd || *windowEnd > recordedEnd;
    return plan;
}

ClipPlan planClipWithout(const TradeManifest& manifest, const std::vector<std::string>& missing) {
    const std::set<std::string> gone(missing.begin(), missing.end());
    TradeManifest present = manifest;
    std::erase_if(present.segments, [&](const SegmentRecord& segment) {
        return gone.contains(segment.path) || gone.contains(segment.initializationPath);
    });
    // Nothing was removed, so the original manifest is planned and its own refusal message is
    // kept.
    if (present.segments.size() == manifest.segments.size()) return planClip(manifest);
    try {
        return planClip(present);
    } catch (const ClipExportError&) {
        throw ClipExportError("None of the segments inside the window of trade \"" + manifest.sessionId +
                              "\" is on disk; there is nothing to export.");
    }
}

std::vector<std::string> missingFiles(const ClipPlan& plan, const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> missing;
    std::set<std::string> checked;
    const auto check = [&](const std::string& path) {
        // The checked set asks about each path once, so an initialization segment shared by many
        // segments is listed only once.
        if (checked.insert(path).second && !exists(path)) missing.push_back(path);
    };
    for (const auto& segment : plan.segments) {
        // The initialization segment is checked before its media segment, so a missing init comes
        // first in the list.
        check(segment.initializationPath);
        check(segment.path);
    }
    return missing;
}

TradeManifest readTradeManifest(const std::string& path) {
    // Binary mode passes the bytes on unchanged on every platform before the JSON parser sees
    // them.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ClipExportError("Cannot read the manifest " + path + ".");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw ClipExportError(path + " is not JSON, so it is not a trade manifest (" + error.what() + ").");
    }
    try {
        return tradeManifestFromJSON(json);
    } catch (const std::exception& error) {
        throw ClipExportError(path + " is JSON but not a trade manifest (" + error.what() + ").");
    }
}

}  // namespace halvex::client
