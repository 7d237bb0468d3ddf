/*
 * Converts a take-profit or stop-loss level to and from JSON. Value and unit are always written
 * and required, with the unit as raw text such as "TICKS", while the label text and price appear
 * only when set.
 */
#include "core/chart/records/ChartProtectiveLevel.h"

#include "core/support/StrictJSONFields.h"
#include "core/support/JSONEncoding.h"

namespace halvex {

using namespace strictjson;

nlohmann::json toJSON(const ChartProtectiveLevel& level) {
    nlohmann::json json = {{"value", level.value}, {"unit", rawValue(level.unit)}};
    halvexSetOptional(json, "text", level.text);
    halvexSetOptional(json, "price", level.price);
    return json;
}

ChartProtectiveLevel chartProtectiveLevelFromJSON(const nlohmann::json& json) {
    // Braced initialisation follows the member order value, unit, text, price, so the struct and
    // this list must change together.
    return {requiredDouble(json, "value"), requiredEnum(json, "unit", parseChartPnLUnit), optionalString(json, "text"),
            optionalDouble(json, "price")};
}

}  // namespace halvex
