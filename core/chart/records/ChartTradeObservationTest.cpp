/*
 * Tests ChartTradeObservation's JSON form and its copy-returning modifiers. An empty observation
 * must write only its twelve required keys. The fullObservation() sample must write all
 * thirty-four keys with raw enum strings and round-trip equal. Decoding must reject bad types,
 * unknown enum strings and broken nested records. Further cases pin the inclusive viewport-motion
 * threshold and which modifiers keep an absent argument's old value and which clear the field.
 */
#include <gtest/gtest.h>

#include "core/chart/records/ChartRecordTestSamples.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex {
namespace {

using testing::expectStrictDecoding;
using testing::fullObservation;
using testing::keysOf;
using testing::throughWire;

// The twelve keys for fields that are not optional, which toJSON writes unconditionally. Handed to
// the strict-decoding check as the keys that must be present.
const std::set<std::string> requiredObservationKeys{
    "observedAt",   "detected",    "confidence",           "evidence",           "textSnippets",
    "recognizedTextCount",         "candidates",           "selectionLog",       "valuesCarriedForward",
    "positionLinePresent",         "priceAxisReadable",    "positionOffScreen"};

// One key per struct field, thirty-four in all. A new field needs an entry here as well as in
// toJSON and the decoder.
const std::set<std::string> allObservationKeys{
    "observedAt",       "detected",           "position",          "pnl",
    "currency",         "confidence",         "evidence",          "textSnippets",
    "recognizedTextCount", "candidates",      "selectionLog",      "takeProfit",
    "stopLoss",         "pane",               "symbol",            "valuesCarriedForward",
    "valueAgeSeconds",  "labelRect",          "badgeRect",         "positionLinePresent",
    "positionLineCoverage", "viewportShift",  "badgeSide",         "entryPrice",
    "entryPriceTolerance", "visiblePriceLow", "visiblePriceHigh",  "priceAxisReadable",
    "positionOffScreen", "platform",          "sideBasis",         "pointValue",
    "pointValueBasis",  "inferredInstrumentRoot"};

// A default observation holds all absent optionals and empty vectors, so this test pins exactly
// which keys survive when nothing was read.
TEST(ChartTradeObservationJSON, EmptyObservationWritesOnlyTheTwelveRequiredKeys) {
    const ChartTradeObservation empty;
    const auto json = throughWire(toJSON(empty));
    EXPECT_EQ(keysOf(json), requiredObservationKeys);
    EXPECT_EQ(chartTradeObservationFromJSON(json), empty);
    // An empty candidate vector must still encode as an array, and the count must stay an integer
    // rather than become a floating number.
    EXPECT_TRUE(json.at("candidates").is_array());
    EXPECT_TRUE(json.at("recognizedTextCount").is_number_integer());
}

// Checks raw strings and nested object shapes, not just the key set.
TEST(ChartTradeObservationJSON, FullObservationWritesAllKeysWithRawValuesAndRoundTrips) {
    const auto full = fullObservation();
    const auto json = throughWire(toJSON(full));
    EXPECT_EQ(keysOf(json), allObservationKeys);
    EXPECT_EQ(json.at("platform"), "wealthcharts");
    EXPECT_EQ(json.at("sideBasis"), "bracket-verb");
    EXPECT_EQ(json.at("pointValueBasis"), "instrument-table");
    EXPECT_EQ(json.at("badgeSide"), -1);
    // Shows a ChartPane's four fields and their JSON names.
    EXPECT_EQ(json.at("pane"), (nlohmann::json{{"index", 1}, {"count", 2}, {"minX", 0.5}, {"maxX", 1.0}}));
    EXPECT_EQ(json.at("stopLoss"), (nlohmann::json{{"value", 8.0}, {"unit", "TICKS"}}));
    // The first sample candidate has every optional key, and the second has only the six required
    // ones, so both branches of the candidate encoder are exercised.
    EXPECT_EQ(keysOf(json.at("candidates").at(0)),
              (std::set<std::string>{"text", "confidence", "x", "y", "width", "height", "visualRole",
                                     "quantityHint", "rejectionReason", "badgeRect"}));
    EXPECT_EQ(keysOf(json.at("candidates").at(1)),
              (std::set<std::string>{"text", "confidence", "x", "y", "width", "height"}));
    EXPECT_EQ(chartTradeObservationFromJSON(json), full);
}

TEST(ChartTradeObservationJSON, DecodingIsStrict) {
    const auto json = throughWire(toJSON(fullObservation()));
    expectStrictDecoding(json, chartTradeObservationFromJSON, requiredObservationKeys);

    // "Wealthcharts" differs from a valid platform string only in case, and it is no valid value
    // for the other three enum keys either, so every enum field must throw.
    for (const char* key : {"platform", "sideBasis", "pointValueBasis", "currency"}) {
        auto unknown = json;
        unknown[key] = "Wealthcharts";
        EXPECT_THROW(chartTradeObservationFromJSON(unknown), nlohmann::json::exception) << key;
    }
    // Each block starts from a fresh copy of the valid JSON so that only one defect is present
    // when the decoder throws.
    auto nested = json;
    nested["candidates"][0].erase("confidence");
    EXPECT_THROW(chartTradeObservationFromJSON(nested), nlohmann::json::exception);
    nested = json;
    nested["takeProfit"].erase("unit");
    EXPECT_THROW(chartTradeObservationFromJSON(nested), nlohmann::json::exception);
    nested = json;
    nested["stopLoss"]["unit"] = "ticks";  // units are written upper-case
    EXPECT_THROW(chartTradeObservationFromJSON(nested), nlohmann::json::exception);
    nested = json;
    // A single non-string element makes the whole string list fail rather than being skipped.
    nested["evidence"] = nlohmann::json::array({"ok", 3});
    EXPECT_THROW(chartTradeObservationFromJSON(nested), nlohmann::json::exception);
    nested = json;
    nested["badgeSide"] = 1.5;
    EXPECT_THROW(chartTradeObservationFromJSON(nested), nlohmann::json::exception);

    // A null optional reads as absent, as an omitted one does.
    auto withNull = json;
    // Setting null must decode like an omitted key, not throw as a type error.
    withNull["pnl"] = nullptr;
    EXPECT_EQ(chartTradeObservationFromJSON(withNull).pnl, std::nullopt);
}

// The threshold is inclusive: 0.0059 is still, 0.006 is moving. An absent shift counts as still.
// Carried-forward values block corroboration even on a still chart, as the 0.001 and absent-shift
// rows with carried true show.
TEST(ChartTradeObservation, ViewportMotionStartsAtTheThreshold) {
    struct Case {
        std::optional<double> shift;
        bool carried;
        bool moving;
        bool corroborates;
    };
    const Case cases[] = {
        {std::nullopt, false, false, true}, {0.0, false, false, true},   {0.0059, false, false, true},
        {0.006, false, true, false},        {0.2, false, true, false},   {std::nullopt, true, false, false},
        {0.001, true, false, false},
    };
    for (const auto& c : cases) {
        ChartTradeObservation o;
        o.viewportShift = c.shift;
        o.valuesCarriedForward = c.carried;
        EXPECT_EQ(o.viewportMoving(), c.moving) << c.shift.value_or(-1);
        EXPECT_EQ(o.corroboratesQuantityChange(), c.corroborates) << c.shift.value_or(-1) << " " << c.carried;
    }
}

// The second check confirms the receiver keeps its own evidence, since withEvidence works on a
// copy.
TEST(ChartTradeObservation, WithEvidencePutsTheNewTagFirst) {
    ChartTradeObservation o;
    o.evidence = {"b", "c"};
    EXPECT_EQ(o.withEvidence("a").evidence, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(o.evidence, (std::vector<std::string>{"b", "c"}));
}

// Passing every optional empty must change only positionLinePresent and leave the full sample
// otherwise equal.
TEST(ChartTradeObservation, WithPresenceReplacesOnlyWhatIsGiven) {
    const auto full = fullObservation();
    auto expected = full;
    expected.positionLinePresent = false;
    EXPECT_EQ(full.withPresence(false, {}, {}, {}, {}, {}), expected);

    const ChartNormalizedRect label{0.1, 0.2, 0.3, 0.04};
    const ChartNormalizedRect badge{0.08, 0.2, 0.02, 0.04};
    const auto updated = ChartTradeObservation().withPresence(true, 0.5, 0.01, 1, label, badge);
    EXPECT_TRUE(updated.positionLinePresent);
    EXPECT_EQ(updated.positionLineCoverage, 0.5);
    EXPECT_EQ(updated.viewportShift, 0.01);
    EXPECT_EQ(updated.badgeSide, 1);
    EXPECT_EQ(updated.labelRect, label);
    EXPECT_EQ(updated.badgeRect, badge);
}

// The group setters assign empty arguments as empty. Feeding the sample's own values back with
// readable true restores the original, which shows withPriceAxis touches only its five fields.
TEST(ChartTradeObservation, SettersOfGroupsClearAbsentValues) {
    const auto full = fullObservation();

    const auto axis = full.withPriceAxis({}, {}, 10.0, {}, false);
    EXPECT_EQ(axis.entryPrice, std::nullopt);
    EXPECT_EQ(axis.entryPriceTolerance, std::nullopt);
    EXPECT_EQ(axis.visiblePriceLow, 10.0);
    EXPECT_EQ(axis.visiblePriceHigh, std::nullopt);
    EXPECT_FALSE(axis.priceAxisReadable);
    EXPECT_EQ(axis.withPriceAxis(full.entryPrice, full.entryPriceTolerance, full.visiblePriceLow,
                                 full.visiblePriceHigh, true),
              full);

    const auto platform = full.withPlatformReading(ChartPlatform::tradingview, {}, {}, {}, {});
    EXPECT_EQ(platform.platform, ChartPlatform::tradingview);
    EXPECT_EQ(platform.sideBasis, std::nullopt);
    EXPECT_EQ(platform.pointValue, std::nullopt);
    EXPECT_EQ(platform.pointValueBasis, std::nullopt);
    EXPECT_EQ(platform.inferredInstrumentRoot, std::nullopt);

    const auto side = full.withSide(2.0, ChartSideBasis::lastPrice, {}, std::string("side-from-last-price"));
    EXPECT_EQ(side.position, 2.0);
    EXPECT_EQ(side.sideBasis, ChartSideBasis::lastPrice);
    EXPECT_EQ(side.badgeSide, std::nullopt);
    EXPECT_EQ(side.evidence.front(), "side-from-last-price");
    EXPECT_EQ(side.evidence.size(), full.evidence.size() + 1);
    // With no tag the evidence is untouched, even though the side fields are still replaced.
    EXPECT_EQ(full.withSide({}, {}, -1, std::nullopt).evidence, full.evidence);

    EXPECT_FALSE(full.markingPositionOffScreen(false).positionOffScreen);
    EXPECT_TRUE(ChartTradeObservation().markingPositionOffScreen(true).positionOffScreen);
}

}  // namespace
}  // namespace halvex
