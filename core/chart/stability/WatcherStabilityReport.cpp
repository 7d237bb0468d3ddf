/*
 * Converts a WatcherStabilityReport and each of its parts to JSON objects and reads them back with
 * the strictjson helpers. Each toJSON writes fixed keys, and optional fields go through
 * halvexSetOptional, which leaves an empty optional out. Each reader asks for the same keys,
 * required or optional as they are written. The part readers build their structs by brace
 * initialisation, so the order of the calls must follow each struct's member order. Reading a
 * report without its transitionCheck throws, as the tests check.
 */
#include "core/chart/stability/WatcherStabilityReport.h"

#include "core/support/JSONEncoding.h"
#include "core/support/StrictJSONFields.h"

namespace halvex {

using namespace strictjson;

namespace {

// Reads an array under `key` and converts each element with asDouble, passing the key along with
// each element.
std::vector<double> requiredDoubles(const nlohmann::json& o, const char* key) {
    return requiredArray(o, key, [key](const nlohmann::json& value) { return asDouble(value, key); });
}

StabilityConfigurationReport configurationFromJSON(const nlohmann::json& json) {
    // Brace initialisation follows StabilityConfigurationReport's member order. Swapping two
    // integer reads here would silently exchange their values.
    return {requiredInteger(json, "scanIntervalMilliseconds"), requiredInteger(json, "openConfirmations"),
            requiredInteger(json, "changeConfirmations"),      requiredInteger(json, "closeConfirmations"),
            requiredString(json, "symbol"),                    requiredString(json, "platform")};
}

StabilityScanCounts scanCountsFromJSON(const nlohmann::json& json) {
    return {requiredInteger(json, "completed"), requiredInteger(json, "positive"), requiredInteger(json, "negative"),
            requiredDouble(json, "hitRate"),    requiredInteger(json, "ocrErrors"), requiredInteger(json, "unobserved")};
}

StabilityDurationSummary durationFromJSON(const nlohmann::json& json) {
    // Only "samples" is required, because toJSON omits the four statistics when no scan carried a
    // duration.
    return {requiredInteger(json, "samples"), optionalDouble(json, "minimumMilliseconds"),
            optionalDouble(json, "medianMilliseconds"), optionalDouble(json, "maximumMilliseconds"),
            optionalDouble(json, "meanMilliseconds")};
}

StabilityRunBucket bucketFromJSON(const nlohmann::json& json) {
    return {requiredInteger(json, "length"), requiredInteger(json, "count")};
}

StabilityRunSummary runsFromJSON(const nlohmann::json& json) {
    // atOrOverCloseConfirmations is optional because only absentRuns carries it.
    return {requiredInteger(json, "runs"), requiredInteger(json, "longest"), requiredInteger(json, "trailing"),
            requiredArray(json, "histogram", bucketFromJSON), optionalInteger(json, "atOrOverCloseConfirmations")};
}

StabilityTransition transitionFromJSON(const nlohmann::json& json) {
    return {requiredDouble(json, "occurredAt"),      requiredDouble(json, "position"),
            requiredString(json, "symbol"),          optionalString(json, "detectedSymbol"),
            optionalDouble(json, "pnl"),             optionalEnum(json, "currency", parseChartPnLUnit),
            requiredDouble(json, "confidence")};
}

StabilityRejectionCount rejectionFromJSON(const nlohmann::json& json) {
    return {requiredString(json, "rule"), requiredInteger(json, "candidates"), requiredInteger(json, "scans"),
            optionalString(json, "explanation")};
}

StabilityTransitionCheck checkFromJSON(const nlohmann::json& json) {
    return {requiredBool(json, "applicable"), requiredBool(json, "passed"), requiredString(json, "reason")};
}

}  // namespace

nlohmann::json toJSON(const StabilityConfigurationReport& c) {
    return {{"scanIntervalMilliseconds", c.scanIntervalMilliseconds},
            {"openConfirmations", c.openConfirmations},
            {"changeConfirmations", c.changeConfirmations},
            {"closeConfirmations", c.closeConfirmations},
            {"symbol", c.symbol},
            {"platform", c.platform}};
}

nlohmann::json toJSON(const StabilityScanCounts& s) {
    return {{"completed", s.completed}, {"positive", s.positive},   {"negative", s.negative},
            {"hitRate", s.hitRate},     {"ocrErrors", s.ocrErrors}, {"unobserved", s.unobserved}};
}

// The four statistics are written only when present, so an empty summary becomes {"samples": 0}.
nlohmann::json toJSON(const StabilityDurationSummary& d) {
    nlohmann::json json = {{"samples", d.samples}};
    halvexSetOptional(json, "minimumMilliseconds", d.minimumMilliseconds);
    halvexSetOptional(json, "medianMilliseconds", d.medianMilliseconds);
    halvexSetOptional(json, "maximumMilliseconds", d.maximumMilliseconds);
    halvexSetOptional(json, "meanMilliseconds", d.meanMilliseconds);
    return json;
}

nlohmann::json toJSON(const StabilityRunBucket& b) { return {{"length", b.length}, {"count", b.count}}; }

nlohmann::json toJSON(const StabilityRunSummary& r) {
    nlohmann::json json = {
        {"runs", r.runs}, {"longest", r.longest}, {"trailing", r.trailing}, {"histogram", arrayJSON(r.histogram)}};
    // Written for absentRuns, even as 0, and left out for presentRuns.
    halvexSetOptional(json, "atOrOverCloseConfirmations", r.atOrOverCloseConfirmations);
    return json;
}

nlohmann::json toJSON(const StabilityTransition& t) {
    nlohmann::json json = {
        {"occurredAt", t.occurredAt}, {"position", t.position}, {"symbol", t.symbol}, {"confidence", t.confidence}};
    halvexSetOptional(json, "detectedSymbol", t.detectedSymbol);
    halvexSetOptional(json, "pnl", t.pnl);
    halvexSetOptionalRaw(json, "currency", t.currency);
    return json;
}

nlohmann::json toJSON(const StabilityRejectionCount& r) {
    nlohmann::json json = {{"rule", r.rule}, {"candidates", r.candidates}, {"scans", r.scans}};
    halvexSetOptional(json, "explanation", r.explanation);
    return json;
}

nlohmann::json toJSON(const StabilityTransitionCheck& c) {
    return {{"applicable", c.applicable}, {"passed", c.passed}, {"reason", c.reason}};
}

nlohmann::json toJSON(const WatcherStabilityReport& r) {
    // Fields are added one by one, and the keys must match those watcherStabilityReportFromJSON
    // requires.
    nlohmann::json json = nlohmann::json::object();
    json["helperVersion"] = r.helperVersion;
    json["detectorVersion"] = r.detectorVersion;
    halvexSetOptional(json, "sourceId", r.sourceId);
    halvexSetOptional(json, "sourceAppName", r.sourceAppName);
    json["startedAt"] = r.startedAt;
    json["endedAt"] = r.endedAt;
    json["requestedDurationSeconds"] = r.requestedDurationSeconds;
    json["elapsedSeconds"] = r.elapsedSeconds;
    json["sampleIntervalMilliseconds"] = r.sampleIntervalMilliseconds;
    json["watcherStartedByProbe"] = r.watcherStartedByProbe;
    json["watcherStoppedByProbe"] = r.watcherStoppedByProbe;
    json["configuration"] = toJSON(r.configuration);
    json["scans"] = toJSON(r.scans);
    json["scanDuration"] = toJSON(r.scanDuration);
    json["transitionCount"] = r.transitionCount;
    // Plain vectors of doubles and strings are written as JSON arrays and read back with
    // requiredDoubles and requiredStrings.
    json["positionSequence"] = r.positionSequence;
    json["transitions"] = arrayJSON(r.transitions);
    json["absentRuns"] = toJSON(r.absentRuns);
    json["presentRuns"] = toJSON(r.presentRuns);
    json["observedPositions"] = r.observedPositions;
    json["positionOpenAtEnd"] = r.positionOpenAtEnd;
    // Left out when the final status had no current position.
    halvexSetOptional(json, "currentPositionAtEnd", r.currentPositionAtEnd);
    json["rejections"] = arrayJSON(r.rejections);
    json["transitionCheck"] = toJSON(r.transitionCheck);
    json["notes"] = r.notes;
    return json;
}

// Reads every key that toJSON writes, so a round trip gives back an equal report. Nested records
// go through the part readers above.
WatcherStabilityReport watcherStabilityReportFromJSON(const nlohmann::json& json) {
    WatcherStabilityReport r;
    r.helperVersion = requiredString(json, "helperVersion");
    r.detectorVersion = requiredString(json, "detectorVersion");
    r.sourceId = optionalString(json, "sourceId");
    r.sourceAppName = optionalString(json, "sourceAppName");
    r.startedAt = requiredDouble(json, "startedAt");
    r.endedAt = requiredDouble(json, "endedAt");
    r.requestedDurationSeconds = requiredDouble(json, "requestedDurationSeconds");
    r.elapsedSeconds = requiredDouble(json, "elapsedSeconds");
    r.sampleIntervalMilliseconds = requiredInteger(json, "sampleIntervalMilliseconds");
    r.watcherStartedByProbe = requiredBool(json, "watcherStartedByProbe");
    r.watcherStoppedByProbe = requiredBool(json, "watcherStoppedByProbe");
    r.configuration = requiredRecord(json, "configuration", configurationFromJSON);
    r.scans = requiredRecord(json, "scans", scanCountsFromJSON);
    r.scanDuration = requiredRecord(json, "scanDuration", durationFromJSON);
    r.transitionCount = requiredInteger(json, "transitionCount");
    r.positionSequence = requiredDoubles(json, "positionSequence");
    r.transitions = requiredArray(json, "transitions", transitionFromJSON);
    r.absentRuns = requiredRecord(json, "absentRuns", runsFromJSON);
    r.presentRuns = requiredRecord(json, "presentRuns", runsFromJSON);
    r.observedPositions = requiredDoubles(json, "observedPositions");
    r.positionOpenAtEnd = requiredBool(json, "positionOpenAtEnd");
    // Optional because toJSON omits it when the final status carried no position.
    r.currentPositionAtEnd = optionalDouble(json, "currentPositionAtEnd");
    r.rejections = requiredArray(json, "rejections", rejectionFromJSON);
    r.transitionCheck = requiredRecord(json, "transitionCheck", checkFromJSON);
    r.notes = requiredStrings(json, "notes");
    return r;
}

}  // namespace halvex
