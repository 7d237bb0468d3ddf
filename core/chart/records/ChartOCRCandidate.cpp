/*
 * Converts a ChartOCRCandidate to and from a JSON object. The text, confidence and normalised box
 * are always written and are required on decode. The visual role, quantity hint, rejection reason
 * and badge rectangle are written only when set and are read back as optional. Enum and nested
 * record fields go through their own raw-value and decoder functions, so both directions must be
 * changed together when a field is added.
 */
#include "core/chart/records/ChartOCRCandidate.h"

#include "core/support/JSONEncoding.h"
#include "core/support/StrictJSONFields.h"

namespace halvex {

using namespace strictjson;

nlohmann::json toJSON(const ChartOCRCandidate& candidate) {
    nlohmann::json json = {{"text", candidate.text},   {"confidence", candidate.confidence},
                           {"x", candidate.x},         {"y", candidate.y},
                           {"width", candidate.width}, {"height", candidate.height}};
    // The role is written as its raw text, and decoding reads it back through
    // parseChartVisualRole, so the two must agree on the spelling.
    if (candidate.visualRole) json["visualRole"] = rawValue(*candidate.visualRole);
    halvexSetOptional(json, "quantityHint", candidate.quantityHint);
    halvexSetOptional(json, "rejectionReason", candidate.rejectionReason);
    setOptionalRecord(json, "badgeRect", candidate.badgeRect);
    return json;
}

ChartOCRCandidate chartOCRCandidateFromJSON(const nlohmann::json& json) {
    ChartOCRCandidate candidate;
    // Required keys are read with the strict helpers, so a candidate missing its text or any box
    // coordinate does not decode at all.
    candidate.text = requiredString(json, "text");
    candidate.confidence = requiredDouble(json, "confidence");
    candidate.x = requiredDouble(json, "x");
    candidate.y = requiredDouble(json, "y");
    candidate.width = requiredDouble(json, "width");
    candidate.height = requiredDouble(json, "height");
    candidate.visualRole = optionalEnum(json, "visualRole", parseChartVisualRole);
    candidate.quantityHint = optionalDouble(json, "quantityHint");
    candidate.rejectionReason = optionalString(json, "rejectionReason");
    candidate.badgeRect = optionalRecord(json, "badgeRect", chartNormalizedRectFromJSON);
    return candidate;
}

}  // namespace halvex
