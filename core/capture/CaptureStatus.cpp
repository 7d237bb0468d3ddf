/*
 * Encodes CaptureStatus as a JSON object and decodes it back. toJSON always writes the 11
 * counters, durations and flags and adds each of the 7 optional fields only when it is set;
 * captureStatusFromJSON reads every key through the strictjson helpers, which throw for a missing
 * required key or a value of the wrong type.
 */
#include "core/capture/CaptureStatus.h"

#include "core/support/JSONEncoding.h"
#include "core/support/StrictJSONFields.h"

namespace halvex {

nlohmann::json toJSON(const CaptureStatus& status) {
    // The phase goes out by its wire name, for example inTrade as "in-trade".
    nlohmann::json json = {{"phase", rawValue(status.phase)},
                           {"bufferSeconds", status.bufferSeconds},
                           {"segmentSeconds", status.segmentSeconds},
                           {"fps", status.fps},
                           {"segmentCount", status.segmentCount},
                           {"retainedSeconds", status.retainedSeconds},
                           {"framesCaptured", status.framesCaptured},
                           {"framesDropped", status.framesDropped},
                           {"measuredFps", status.measuredFps},
                           {"stalled", status.stalled},
                           {"restartCount", status.restartCount}};
    // An unset field adds no key at all, so a reader sees it as absent rather than null.
    halvexSetOptional(json, "sourceId", status.sourceId);
    halvexSetOptional(json, "sourceName", status.sourceName);
    halvexSetOptional(json, "startedAt", status.startedAt);
    halvexSetOptional(json, "outputDirectory", status.outputDirectory);
    halvexSetOptional(json, "activeTradeId", status.activeTradeId);
    halvexSetOptional(json, "message", status.message);
    halvexSetOptional(json, "lastFrameAt", status.lastFrameAt);
    return json;
}

CaptureStatus captureStatusFromJSON(const nlohmann::json& json) {
    using namespace strictjson;
    CaptureStatus status;
    // requiredEnum is given parseCapturePhase, so the text is turned back through the same table
    // rawValue uses.
    status.phase = requiredEnum(json, "phase", parseCapturePhase);
    status.sourceId = optionalString(json, "sourceId");
    status.sourceName = optionalString(json, "sourceName");
    status.startedAt = optionalString(json, "startedAt");
    status.outputDirectory = optionalString(json, "outputDirectory");
    status.bufferSeconds = requiredDouble(json, "bufferSeconds");
    status.segmentSeconds = requiredDouble(json, "segmentSeconds");
    // Counts are read as integers, so a fraction such as 29.5 for fps is refused.
    status.fps = requiredInteger(json, "fps");
    status.segmentCount = requiredInteger(json, "segmentCount");
    status.retainedSeconds = requiredDouble(json, "retainedSeconds");
    status.activeTradeId = optionalString(json, "activeTradeId");
    status.message = optionalString(json, "message");
    status.framesCaptured = requiredInteger(json, "framesCaptured");
    status.framesDropped = requiredInteger(json, "framesDropped");
    status.measuredFps = requiredDouble(json, "measuredFps");
    status.lastFrameAt = optionalDouble(json, "lastFrameAt");
    status.stalled = requiredBool(json, "stalled");
    status.restartCount = requiredInteger(json, "restartCount");
    return status;
}

}  // namespace halvex
