/*
 * Checks ChartPositionEvent's JSON encoding and its construction from an observation. A fully
 * populated event must produce all seventeen keys, survive the compact wire encoding and decode
 * back equal, and it must decode strictly key by key. A bare close must carry only the required
 * keys. fromObservation must copy the observation field by field and fall back to the given symbol
 * only when none was read.
 */
#include <gtest/gtest.h>

#include "core/chart/records/ChartPositionEvent.h"
#include "core/chart/records/ChartRecordTestSamples.h"

namespace halvex {
namespace {

using testing::expectStrictDecoding;
using testing::keysOf;
using testing::throughWire;

// These are the eight keys toJSON always writes; expectStrictDecoding expects decoding to throw
// without any one of them and to succeed without any other key.
const std::set<std::string> requiredEventKeys{"symbol",           "position",          "confidence",
                                              "occurredAt",       "valuesCarriedForward", "positionOffScreen",
                                              "platform",         "sideBasis"};

// Positional initialisation follows the struct's member order, so this list must be updated
// whenever ChartPositionEvent's members change. Every optional is set so that a dropped key shows
// up in the key set.
ChartPositionEvent fullEvent() {
    return {"ES1!",
            -2,
            5001.75,
            -42.5,
            ChartPnLUnit::usd,
            0.9,
            1'765'366'000.5,
            ChartProtectiveLevel{120, ChartPnLUnit::usd, "TP", 5012.0},
            ChartProtectiveLevel{-60, ChartPnLUnit::usd, {}, {}},
            "ES1!",
            ChartPane{0, 2, 0.0, 0.5},
            true,
            1.25,
            0.25,
            true,
            ChartPlatform::wealthcharts,
            ChartSideBasis::badgeColour};
}

TEST(ChartPositionEventJSON, AllSeventeenKeysAndRoundTrip) {
    const auto event = fullEvent();
    // Round-tripping through throughWire compares against parsed compact text, so any value the
    // wire encoder does not preserve breaks the equality check below.
    const auto json = throughWire(toJSON(event));
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"symbol", "position", "price", "pnl", "currency", "confidence",
                                                   "occurredAt", "takeProfit", "stopLoss", "detectedSymbol", "pane",
                                                   "valuesCarriedForward", "valueAgeSeconds",
                                                   "entryPriceTolerance", "positionOffScreen", "platform",
                                                   "sideBasis"}));
    EXPECT_EQ(json.at("platform"), "wealthcharts");
    EXPECT_EQ(json.at("sideBasis"), "badge-colour");
    EXPECT_EQ(chartPositionEventFromJSON(json), event);
    // Removes each key in turn, and separately gives each key a wrong type, checking the outcome
    // against requiredEventKeys.
    expectStrictDecoding(json, chartPositionEventFromJSON, requiredEventKeys);
    auto unknown = json;
    // Only the spelling "badge-colour" is accepted; "badge-color" is an unknown raw value and must
    // throw.
    unknown["sideBasis"] = "badge-color";
    EXPECT_THROW(chartPositionEventFromJSON(unknown), nlohmann::json::exception);
}

// A default-constructed event given only the fallback symbol, a zero position and a timestamp, so
// every optional is empty and both booleans are false.
TEST(ChartPositionEventJSON, ACloseWithoutAReadSymbolCarriesOnlyTheFallback) {
    ChartPositionEvent close;
    close.symbol = "TRADINGVIEW";
    close.position = 0;
    close.occurredAt = 1'765'366'010.0;
    close.sideBasis = ChartSideBasis::unknown;
    const auto json = throughWire(toJSON(close));
    // Matching the required set exactly means every empty optional was left out rather than
    // written as null.
    EXPECT_EQ(keysOf(json), requiredEventKeys);
    EXPECT_EQ(json.at("symbol"), "TRADINGVIEW");
    EXPECT_FALSE(json.contains("detectedSymbol"));
    // The platform was never set, so the default tradingview is written.
    EXPECT_EQ(json.at("platform"), "tradingview");
    EXPECT_EQ(chartPositionEventFromJSON(json), close);
}

TEST(ChartPositionEvent, FilledFromTheConfirmingObservation) {
    const auto observation = testing::fullObservation();
    // The expected event copies every observation field, puts the read "ES1!" in both symbol and
    // detectedSymbol, and takes platform and side basis from the arguments rather than from the
    // observation's wealthcharts and bracketVerb.
    const auto event = ChartPositionEvent::fromObservation(observation, -3, "TRADINGVIEW", ChartPlatform::tradingview,
                                                           ChartSideBasis::lastPrice);
    const ChartPositionEvent expected{"ES1!",
                                      -3,
                                      observation.entryPrice,
                                      observation.pnl,
                                      observation.currency,
                                      observation.confidence,
                                      observation.observedAt,
                                      observation.takeProfit,
                                      observation.stopLoss,
                                      "ES1!",
                                      observation.pane,
                                      true,
                                      observation.valueAgeSeconds,
                                      observation.entryPriceTolerance,
                                      true,
                                      ChartPlatform::tradingview,
                                      ChartSideBasis::lastPrice};
    EXPECT_EQ(event, expected);

    // With the read symbol cleared, fromObservation uses the fallback "MES", and detectedSymbol
    // stays empty, so its key is left out.
    auto unnamed = observation;
    unnamed.symbol.reset();
    const auto fallback = ChartPositionEvent::fromObservation(unnamed, 0, "MES", ChartPlatform::wealthcharts,
                                                              ChartSideBasis::unknown);
    EXPECT_EQ(fallback.symbol, "MES");
    EXPECT_FALSE(toJSON(fallback).contains("detectedSymbol"));
}

}  // namespace
}  // namespace halvex
