/*
 * Implements the copy-returning modifiers of ChartTradeObservation and its JSON encoding and
 * decoding. Each modifier copies *this, changes one group of fields and returns the copy, so the
 * receiver is never altered and calls can be chained while a reading is annotated. withPresence
 * replaces an optional only when an argument is given, whereas withPriceAxis, withPlatformReading
 * and withSide assign every argument, so an empty one clears its field. toJSON always writes the
 * twelve non-optional fields and writes an optional one only when present.
 * chartTradeObservationFromJSON reads the same keys back, so a field added to the struct has to be
 * added to both.
 */
#include "core/chart/records/ChartTradeObservation.h"

#include "core/support/StrictJSONFields.h"
#include "core/support/JSONEncoding.h"

namespace halvex {

using namespace strictjson;

// Only positionLinePresent is assigned unconditionally. For each optional argument, an empty value
// keeps the current field, so this method can set those fields but never clear them.
ChartTradeObservation ChartTradeObservation::withPresence(bool positionLinePresentValue,
                                                          std::optional<double> coverage,
                                                          std::optional<double> shift,
                                                          std::optional<std::int64_t> side,
                                                          std::optional<ChartNormalizedRect> label,
                                                          std::optional<ChartNormalizedRect> badge) const {
    ChartTradeObservation copy = *this;
    copy.positionLinePresent = positionLinePresentValue;
    // The test is on engagement, not value, so a present coverage of 0.0 still overwrites the old
    // coverage.
    if (coverage) copy.positionLineCoverage = coverage;
    if (shift) copy.viewportShift = shift;
    if (side) copy.badgeSide = side;
    if (label) copy.labelRect = label;
    if (badge) copy.badgeRect = badge;
    return copy;
}

// Prepending keeps the evidence list newest first, as the field's contract requires. Each call
// shifts every existing element.
ChartTradeObservation ChartTradeObservation::withEvidence(const std::string& tag) const {
    ChartTradeObservation copy = *this;
    copy.evidence.insert(copy.evidence.begin(), tag);
    return copy;
}

// Unlike withPresence, every argument is assigned as given. For example, passing {} for entry and
// 10.0 for low leaves entryPrice empty and visiblePriceLow at 10.0, whatever they held before.
ChartTradeObservation ChartTradeObservation::withPriceAxis(std::optional<double> entry,
                                                           std::optional<double> tolerance,
                                                           std::optional<double> low, std::optional<double> high,
                                                           bool readable) const {
    ChartTradeObservation copy = *this;
    copy.entryPrice = entry;
    copy.entryPriceTolerance = tolerance;
    copy.visiblePriceLow = low;
    copy.visiblePriceHigh = high;
    copy.priceAxisReadable = readable;
    return copy;
}

// All five platform fields are replaced together, so a reading from one platform cannot keep a
// point value or basis left by another. The instrument root is taken by value and moved in.
ChartTradeObservation ChartTradeObservation::withPlatformReading(std::optional<ChartPlatform> platformValue,
                                                                 std::optional<ChartSideBasis> basis,
                                                                 std::optional<double> pointValueValue,
                                                                 std::optional<ChartPointValueBasis> pointBasis,
                                                                 std::optional<std::string> instrumentRoot) const {
    ChartTradeObservation copy = *this;
    copy.platform = platformValue;
    copy.sideBasis = basis;
    copy.pointValue = pointValueValue;
    copy.pointValueBasis = pointBasis;
    copy.inferredInstrumentRoot = std::move(instrumentRoot);
    return copy;
}

// Starting from withEvidence's copy puts the tag in front before the three side fields are
// overwritten. badgeSide is assigned even when empty, so this clears a side that withPresence had
// set.
ChartTradeObservation ChartTradeObservation::withSide(std::optional<double> positionValue,
                                                      std::optional<ChartSideBasis> basis,
                                                      std::optional<std::int64_t> side,
                                                      const std::optional<std::string>& addingEvidence) const {
    ChartTradeObservation copy = addingEvidence ? withEvidence(*addingEvidence) : *this;
    copy.position = positionValue;
    copy.sideBasis = basis;
    copy.badgeSide = side;
    return copy;
}

ChartTradeObservation ChartTradeObservation::markingPositionOffScreen(bool offScreen) const {
    ChartTradeObservation copy = *this;
    copy.positionOffScreen = offScreen;
    return copy;
}

// The JSON keys here are the field names. Plain fields are always written; optionals go through
// helpers that leave the key out when the value is absent, which is why an empty observation
// yields only twelve keys.
nlohmann::json toJSON(const ChartTradeObservation& o) {
    // Starting from an explicit object guarantees a JSON object even before any key is set.
    nlohmann::json json = nlohmann::json::object();
    json["observedAt"] = o.observedAt;
    json["detected"] = o.detected;
    halvexSetOptional(json, "position", o.position);
    halvexSetOptional(json, "pnl", o.pnl);
    // The Raw variant is used for the enum-typed optionals, writing their raw string (the test
    // expects "wealthcharts" for the platform) rather than a number.
    halvexSetOptionalRaw(json, "currency", o.currency);
    json["confidence"] = o.confidence;
    json["evidence"] = o.evidence;
    json["textSnippets"] = o.textSnippets;
    json["recognizedTextCount"] = o.recognizedTextCount;
    // Each candidate is encoded by its own toJSON, which likewise omits its absent optionals.
    json["candidates"] = arrayJSON(o.candidates);
    json["selectionLog"] = o.selectionLog;
    // Nested records are written as sub-objects, as the stop-loss {value, unit} object in the test
    // shows.
    setOptionalRecord(json, "takeProfit", o.takeProfit);
    setOptionalRecord(json, "stopLoss", o.stopLoss);
    setOptionalRecord(json, "pane", o.pane);
    halvexSetOptional(json, "symbol", o.symbol);
    json["valuesCarriedForward"] = o.valuesCarriedForward;
    halvexSetOptional(json, "valueAgeSeconds", o.valueAgeSeconds);
    setOptionalRecord(json, "labelRect", o.labelRect);
    setOptionalRecord(json, "badgeRect", o.badgeRect);
    json["positionLinePresent"] = o.positionLinePresent;
    halvexSetOptional(json, "positionLineCoverage", o.positionLineCoverage);
    halvexSetOptional(json, "viewportShift", o.viewportShift);
    halvexSetOptional(json, "badgeSide", o.badgeSide);
    halvexSetOptional(json, "entryPrice", o.entryPrice);
    halvexSetOptional(json, "entryPriceTolerance", o.entryPriceTolerance);
    halvexSetOptional(json, "visiblePriceLow", o.visiblePriceLow);
    halvexSetOptional(json, "visiblePriceHigh", o.visiblePriceHigh);
    json["priceAxisReadable"] = o.priceAxisReadable;
    json["positionOffScreen"] = o.positionOffScreen;
    halvexSetOptionalRaw(json, "platform", o.platform);
    halvexSetOptionalRaw(json, "sideBasis", o.sideBasis);
    halvexSetOptional(json, "pointValue", o.pointValue);
    halvexSetOptionalRaw(json, "pointValueBasis", o.pointValueBasis);
    halvexSetOptional(json, "inferredInstrumentRoot", o.inferredInstrumentRoot);
    return json;
}

// Every field is read from its own key with a required or optional reader chosen to match toJSON.
// A missing required key, a wrong type or an unknown enum string throws rather than falling back
// to a default.
ChartTradeObservation chartTradeObservationFromJSON(const nlohmann::json& json) {
    ChartTradeObservation o;
    o.observedAt = requiredDouble(json, "observedAt");
    o.detected = requiredBool(json, "detected");
    o.position = optionalDouble(json, "position");
    o.pnl = optionalDouble(json, "pnl");
    // Enum fields are decoded through the type's parse function, so only exact raw strings are
    // accepted; the tests show a case change alone is rejected.
    o.currency = optionalEnum(json, "currency", parseChartPnLUnit);
    o.confidence = requiredDouble(json, "confidence");
    o.evidence = requiredStrings(json, "evidence");
    o.textSnippets = requiredStrings(json, "textSnippets");
    // Read as an integer; the test shows a fractional number in an integer field (badgeSide 1.5)
    // is refused.
    o.recognizedTextCount = requiredInteger(json, "recognizedTextCount");
    // Each element goes through the candidate decoder, so a candidate missing its own required key
    // makes the whole observation fail.
    o.candidates = requiredArray(json, "candidates", chartOCRCandidateFromJSON);
    o.selectionLog = requiredStrings(json, "selectionLog");
    o.takeProfit = optionalRecord(json, "takeProfit", chartProtectiveLevelFromJSON);
    o.stopLoss = optionalRecord(json, "stopLoss", chartProtectiveLevelFromJSON);
    o.pane = optionalRecord(json, "pane", chartPaneFromJSON);
    o.symbol = optionalString(json, "symbol");
    o.valuesCarriedForward = requiredBool(json, "valuesCarriedForward");
    o.valueAgeSeconds = optionalDouble(json, "valueAgeSeconds");
    o.labelRect = optionalRecord(json, "labelRect", chartNormalizedRectFromJSON);
    o.badgeRect = optionalRecord(json, "badgeRect", chartNormalizedRectFromJSON);
    o.positionLinePresent = requiredBool(json, "positionLinePresent");
    o.positionLineCoverage = optionalDouble(json, "positionLineCoverage");
    o.viewportShift = optionalDouble(json, "viewportShift");
    o.badgeSide = optionalInteger(json, "badgeSide");
    o.entryPrice = optionalDouble(json, "entryPrice");
    o.entryPriceTolerance = optionalDouble(json, "entryPriceTolerance");
    o.visiblePriceLow = optionalDouble(json, "visiblePriceLow");
    o.visiblePriceHigh = optionalDouble(json, "visiblePriceHigh");
    o.priceAxisReadable = requiredBool(json, "priceAxisReadable");
    o.positionOffScreen = requiredBool(json, "positionOffScreen");
    o.platform = optionalEnum(json, "platform", parseChartPlatform);
    o.sideBasis = optionalEnum(json, "sideBasis", parseChartSideBasis);
    o.pointValue = optionalDouble(json, "pointValue");
    o.pointValueBasis = optionalEnum(json, "pointValueBasis", parseChartPointValueBasis);
    o.inferredInstrumentRoot = optionalString(json, "inferredInstrumentRoot");
    return o;
}

}  // namespace halvex
