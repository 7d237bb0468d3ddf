/*
 * Builds a reader's decisions, renders each as a single log line, and converts them to and from
 * JSON through the strict field helpers. JSON keeps every field, including the detail, which the
 * log line drops.
 */
#include "core/chart/records/ChartCandidateDecision.h"

#include "core/support/JSONEncoding.h"
#include "core/support/StrictJSONFields.h"

namespace halvex {

using namespace strictjson;

ChartCandidateDecision ChartCandidateDecision::selected(std::string text,
                                                        std::optional<ChartVisualRole> visualRole,
                                                        std::optional<ChartPane> pane) {
    // A selection carries neither a reason nor a detail.
    return {std::move(text), true, std::nullopt, std::nullopt, std::move(visualRole), pane};
}

ChartCandidateDecision ChartCandidateDecision::rejected(std::string text, ChartRejectionRule rule,
                                                        std::optional<std::string> detail,
                                                        std::optional<ChartVisualRole> visualRole,
                                                        std::optional<ChartPane> pane) {
    // The reason is stored as the rule's raw value. The explanation replaces the detail only when
    // none was given; an engaged empty string is kept as it is.
    return {std::move(text), false, rawValue(rule), detail ? std::move(detail) : explanation(rule),
            std::move(visualRole), pane};
}

std::string ChartCandidateDecision::logLine() const {
    // "unknown" appears only for a rejection with no reason, such as one read back from JSON.
    std::string line = accepted ? "selected" : "rejected(" + rejectionReason.value_or("unknown") + ")";
    if (visualRole) line += " [" + rawValue(*visualRole) + "]";
    if (pane) line += " {" + pane->label() + "}";
    line += ": " + text;
    return line;
}

// Absent optional fields are left out of the JSON object rather than written as null.
nlohmann::json toJSON(const ChartCandidateDecision& d) {
    nlohmann::json json = {{"text", d.text}, {"accepted", d.accepted}};
    halvexSetOptional(json, "rejectionReason", d.rejectionReason);
    halvexSetOptional(json, "detail", d.detail);
    if (d.visualRole) json["visualRole"] = rawValue(*d.visualRole);
    setOptionalRecord(json, "pane", d.pane);
    return json;
}

ChartCandidateDecision chartCandidateDecisionFromJSON(const nlohmann::json& json) {
    // The values must follow the struct's member order, because they are used as aggregate
    // initialisers.
    return {requiredString(json, "text"),          requiredBool(json, "accepted"),
            optionalString(json, "rejectionReason"), optionalString(json, "detail"),
            optionalEnum(json, "visualRole", parseChartVisualRole),
            optionalRecord(json, "pane", chartPaneFromJSON)};
}

}  // namespace halvex
