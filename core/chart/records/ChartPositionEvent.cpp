/*
 * Builds the watcher's position event from a confirmed observation and converts it to and from
 * JSON. fromObservation copies the observation's readings. It puts the caller's fallback symbol
 * only in symbol, while detectedSymbol keeps whatever was read, so a receiver can tell a read
 * symbol from a fallback. toJSON always writes eight keys and writes the rest only when set.
 * chartPositionEventFromJSON requires exactly those eight and reads the others as optional, so the
 * two field lists must be kept in step.
 */
#include "core/chart/records/ChartPositionEvent.h"

#include "core/support/StrictJSONFields.h"
#include "core/support/JSONEncoding.h"

namespace halvex {

using namespace strictjson;

ChartPositionEvent ChartPositionEvent::fromObservation(const ChartTradeObservation& observation, double position,
                                                       const std::string& fallbackSymbol, ChartPlatform platform,
                                                       ChartSideBasis sideBasis) {
    ChartPositionEvent e;
    // For example, an observation with no symbol and a fallback of "MES" gives symbol "MES" while
    // detectedSymbol stays absent.
    e.symbol = observation.symbol.value_or(fallbackSymbol);
    // The new position comes from the argument rather than from observation.position, and platform
    // and side basis likewise come from the caller.
    e.position = position;
    // The observation's entry price becomes the event's price.
    e.price = observation.entryPrice;
    e.pnl = observation.pnl;
    e.currency = observation.currency;
    e.confidence = observation.confidence;
    e.occurredAt = observation.observedAt;
    e.takeProfit = observation.takeProfit;
    e.stopLoss = observation.stopLoss;
    e.detectedSymbol = observation.symbol;
    e.pane = observation.pane;
    e.valuesCarriedForward = observation.valuesCarriedForward;
    e.valueAgeSeconds = observation.valueAgeSeconds;
    e.entryPriceTolerance = observation.entryPriceTolerance;
    e.positionOffScreen = observation.positionOffScreen;
    e.platform = platform;
    e.sideBasis = sideBasis;
    return e;
}

nlohmann::json toJSON(const ChartPositionEvent& e) {
    nlohmann::json json = nlohmann::json::object();
    json["symbol"] = e.symbol;
    json["position"] = e.position;
    // Absent optionals are left out of the object, which keeps a bare close down to the eight
    // required keys.
    halvexSetOptional(json, "price", e.price);
    halvexSetOptional(json, "pnl", e.pnl);
    // Decoding reads this back through parseChartPnLUnit, so the stored text must be the unit's
    // raw value.
    halvexSetOptionalRaw(json, "currency", e.currency);
    json["confidence"] = e.confidence;
    json["occurredAt"] = e.occurredAt;
    setOptionalRecord(json, "takeProfit", e.takeProfit);
    setOptionalRecord(json, "stopLoss", e.stopLoss);
    halvexSetOptional(json, "detectedSymbol", e.detectedSymbol);
    setOptionalRecord(json, "pane", e.pane);
    json["valuesCarriedForward"] = e.valuesCarriedForward;
    halvexSetOptional(json, "valueAgeSeconds", e.valueAgeSeconds);
    halvexSetOptional(json, "entryPriceTolerance", e.entryPriceTolerance);
    json["positionOffScreen"] = e.positionOffScreen;
    // Platform and side basis are always present as raw text, such as "wealthcharts" and
    // "badge-colour".
    json["platform"] = rawValue(e.platform);
    json["sideBasis"] = rawValue(e.sideBasis);
    return json;
}

ChartPositionEvent chartPositionEventFromJSON(const nlohmann::json& json) {
    ChartPositionEvent e;
    e.symbol = requiredString(json, "symbol");
    e.position = requiredDouble(json, "position");
    e.price = optionalDouble(json, "price");
    e.pnl = optionalDouble(json, "pnl");
    e.currency = optionalEnum(json, "currency", parseChartPnLUnit);
    e.confidence = requiredDouble(json, "confidence");
    e.occurredAt = requiredDouble(json, "occurredAt");
    e.takeProfit = optionalRecord(json, "takeProfit", chartProtectiveLevelFromJSON);
    e.stopLoss = optionalRecord(json, "stopLoss", chartProtectiveLevelFromJSON);
    e.detectedSymbol = optionalString(json, "detectedSymbol");
    e.pane = optionalRecord(json, "pane", chartPaneFromJSON);
    e.valuesCarriedForward = requiredBool(json, "valuesCarriedForward");
    e.valueAgeSeconds = optionalDouble(json, "valueAgeSeconds");
    e.entryPriceTolerance = optionalDouble(json, "entryPriceTolerance");
    e.positionOffScreen = requiredBool(json, "positionOffScreen");
    // An unrecognised raw value throws here; for example, "badge-color" for sideBasis fails, as
    // the test checks.
    e.platform = requiredEnum(json, "platform", parseChartPlatform);
    e.sideBasis = requiredEnum(json, "sideBasis", parseChartSideBasis);
    return e;
}

}  // namespace halvex
