/*
 * Builds the statuses of a watcher that is not scanning, and moves any status to and from JSON.
 * stopped copies the scan interval, the confirmation counts and the platform setting from the
 * configuration, and leaves every counter, flag and time at the struct's defaults. unsupported is
 * stopped with the source marked ineligible, a fixed message and the phase replaced. toJSON writes
 * the required keys every time and each optional only when set, and chartWatcherStatusFromJSON
 * reads the same keys back, so a status survives a round trip unchanged.
 */
#include "core/chart/records/ChartWatcherStatus.h"

#include "core/support/StrictJSONFields.h"
#include "core/support/JSONEncoding.h"

namespace halvex {

using namespace strictjson;


ChartWatcherStatus ChartWatcherStatus::stopped(std::optional<std::string> sourceId,
                                               std::optional<std::string> sourceAppName, bool sourceEligible,
                                               const ChartWatcherConfiguration& configuration,
                                               std::optional<std::string> message) {
    ChartWatcherStatus status;
    status.phase = phaseStopped;
    status.supported = true;
    status.sourceEligible = sourceEligible;
    status.sourceId = std::move(sourceId);
    status.sourceAppName = std::move(sourceAppName);
    status.scanIntervalMilliseconds = configuration.scanIntervalMilliseconds;
    status.openConfirmations = configuration.openConfirmations;
    status.changeConfirmations = configuration.changeConfirmations;
    status.closeConfirmations = configuration.closeConfirmations;
    status.message = std::move(message);
    status.platform = configuration.platform;
    // fixedPlatform gives no platform for the automatic setting and the chosen one for a fixed
    // setting. A stopped watcher therefore reports a resolved platform only when the configuration
    // leaves no choice.
    status.resolvedPlatform = fixedPlatform(configuration.platform);
    return status;
}

ChartWatcherStatus ChartWatcherStatus::unsupported(std::optional<std::string> sourceId,
                                                   std::optional<std::string> sourceAppName,
                                                   const ChartWatcherConfiguration& configuration) {
    // Built through stopped so both share the configuration copy and the zeroed counters.
    // supported stays true and the resolved platform still follows a fixed setting; only the phase
    // is replaced afterwards.
    auto status = stopped(std::move(sourceId), std::move(sourceAppName), false, configuration,
                          "Auto detection needs a TradingView or WealthCharts window, or a browser showing one of them.");
    status.phase = phaseUnsupported;
    return status;
}

nlohmann::json toJSON(const ChartWatcherStatus& s) {
    nlohmann::json json = nlohmann::json::object();
    json["phase"] = s.phase;
    json["supported"] = s.supported;
    json["sourceEligible"] = s.sourceEligible;
    // An absent optional leaves its key out rather than writing null, so the wire key set shows
    // which fields were known.
    halvexSetOptional(json, "sourceId", s.sourceId);
    halvexSetOptional(json, "sourceAppName", s.sourceAppName);
    json["scanIntervalMilliseconds"] = s.scanIntervalMilliseconds;
    json["openConfirmations"] = s.openConfirmations;
    json["changeConfirmations"] = s.changeConfirmations;
    json["closeConfirmations"] = s.closeConfirmations;
    json["scansCompleted"] = s.scansCompleted;
    json["positiveScans"] = s.positiveScans;
    json["ocrErrors"] = s.ocrErrors;
    json["consecutivePresent"] = s.consecutivePresent;
    json["consecutiveAbsent"] = s.consecutiveAbsent;
    json["heldAbsentScans"] = s.heldAbsentScans;
    json["positionLineHeld"] = s.positionLineHeld;
    json["viewportMoving"] = s.viewportMoving;
    halvexSetOptional(json, "viewportShift", s.viewportShift);
    json["positionOpen"] = s.positionOpen;
    halvexSetOptional(json, "currentPosition", s.currentPosition);
    halvexSetOptional(json, "lastScanAt", s.lastScanAt);
    halvexSetOptional(json, "lastMatchAt", s.lastMatchAt);
    halvexSetOptional(json, "lastScanDurationMilliseconds", s.lastScanDurationMilliseconds);
    setOptionalRecord(json, "lastObservation", s.lastObservation);
    halvexSetOptional(json, "message", s.message);
    // The setting and the resolved platform go out as raw texts, e.g. automatic as "auto". The
    // resolved platform's key is omitted while it is unresolved.
    json["platform"] = rawValue(s.platform);
    if (s.resolvedPlatform) json["resolvedPlatform"] = rawValue(*s.resolvedPlatform);
    return json;
}

// Mirrors toJSON key for key, so a new field must be added to both, or the round trip in the tests
// breaks.
ChartWatcherStatus chartWatcherStatusFromJSON(const nlohmann::json& json) {
    ChartWatcherStatus s;
    s.phase = requiredString(json, "phase");
    s.supported = requiredBool(json, "supported");
    s.sourceEligible = requiredBool(json, "sourceEligible");
    s.sourceId = optionalString(json, "sourceId");
    s.sourceAppName = optionalString(json, "sourceAppName");
    s.scanIntervalMilliseconds = requiredInteger(json, "scanIntervalMilliseconds");
    s.openConfirmations = requiredInteger(json, "openConfirmations");
    s.changeConfirmations = requiredInteger(json, "changeConfirmations");
    s.closeConfirmations = requiredInteger(json, "closeConfirmations");
    s.scansCompleted = requiredInteger(json, "scansCompleted");
    s.positiveScans = requiredInteger(json, "positiveScans");
    s.ocrErrors = requiredInteger(json, "ocrErrors");
    s.consecutivePresent = requiredInteger(json, "consecutivePresent");
    s.consecutiveAbsent = requiredInteger(json, "consecutiveAbsent");
    s.heldAbsentScans = requiredInteger(json, "heldAbsentScans");
    s.positionLineHeld = requiredBool(json, "positionLineHeld");
    s.viewportMoving = requiredBool(json, "viewportMoving");
    s.viewportShift = optionalDouble(json, "viewportShift");
    s.positionOpen = requiredBool(json, "positionOpen");
    s.currentPosition = optionalDouble(json, "currentPosition");
    s.lastScanAt = optionalDouble(json, "lastScanAt");
    s.lastMatchAt = optionalDouble(json, "lastMatchAt");
    s.lastScanDurationMilliseconds = optionalDouble(json, "lastScanDurationMilliseconds");
    // The nested observation is decoded by its own strict reader, so a key missing inside it fails
    // the whole status.
    s.lastObservation = optionalRecord(json, "lastObservation", chartTradeObservationFromJSON);
    s.message = optionalString(json, "message");
    // The raw setting must be one parseChartPlatformSetting knows, so the enum name "automatic" is
    // refused where "auto" is accepted.
    s.platform = requiredEnum(json, "platform", parseChartPlatformSetting);
    s.resolvedPlatform = optionalEnum(json, "resolvedPlatform", parseChartPlatform);
    return s;
}

}  // namespace halvex
