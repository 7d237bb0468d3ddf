/*
 * Checks the capture value types against their JSON forms and wire names: record-mode parsing,
 * CaptureStatus encoding with its optional keys and strict decoding, preview frame round trips,
 * and equality of engine events. Decoding failures are expected as json::exception from the strict
 * readers and as HalvexNativeError from the strict mode parser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/capture/CaptureEngineEvent.h"
#include "core/capture/CapturePreviewFrame.h"
#include "core/capture/CaptureRecordMode.h"
#include "core/capture/CaptureStatus.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

using nlohmann::json;

TEST(CaptureRecordModeTest, ParsesOnlyTheExactRawValues) {
    EXPECT_EQ(parseCaptureRecordMode("rolling"), CaptureRecordMode::rolling);
    EXPECT_EQ(parseCaptureRecordMode("on-trade"), CaptureRecordMode::onTrade);
    for (const auto mode : {CaptureRecordMode::rolling, CaptureRecordMode::onTrade}) {
        EXPECT_EQ(parseCaptureRecordModeStrict(rawValue(mode)), mode);
    }
    // Case changes, other separators, a trailing space and the empty string are all refused.
    for (const std::string text : {"ROLLING", "Rolling", "ontrade", "on_trade", "on-trade ", ""}) {
        EXPECT_EQ(parseCaptureRecordMode(text), std::nullopt) << text;
        // The expected text begins with "Invalid payload: " and quotes the input as received,
        // trailing space included.
        EXPECT_THAT([&] { parseCaptureRecordModeStrict(text); },
                    ::testing::ThrowsMessage<HalvexNativeError>(
                        "Invalid payload: recordMode must be \"rolling\" or \"on-trade\", not \"" + text + "\"."));
    }
}

// Sets every field, the seven optional ones included, so the later tests can clear some and
// compare.
CaptureStatus fullStatus() {
    CaptureStatus status;
    status.phase = CapturePhase::inTrade;
    status.sourceId = "window:42";
    status.sourceName = "Chart — TradingView";
    status.startedAt = "2026-12-10T11:00:00.125Z";
    status.outputDirectory = "/data/out";
    status.bufferSeconds = 180;
    status.segmentSeconds = 10;
    status.fps = 30;
    status.segmentCount = 18;
    status.retainedSeconds = 179.5;
    status.activeTradeId = "a";
    status.message = "Capture stream restarted after: gone";
    status.framesCaptured = 5400;
    status.framesDropped = 3;
    status.measuredFps = 29.97;
    status.lastFrameAt = 1765364400.5;
    status.stalled = false;
    status.restartCount = 1;
    return status;
}

TEST(CaptureStatusTest, IdleEncodesZerosAndNoOptionalKeys) {
    // Idle has no optional field set, so only the 11 always-written keys appear.
    EXPECT_EQ(toJSON(CaptureStatus::idle()), json::parse(R"({
        "phase": "idle", "bufferSeconds": 0, "segmentSeconds": 0, "fps": 0, "segmentCount": 0,
        "retainedSeconds": 0, "framesCaptured": 0, "framesDropped": 0, "measuredFps": 0,
        "stalled": false, "restartCount": 0})"));
    EXPECT_EQ(captureStatusFromJSON(toJSON(CaptureStatus::idle())), CaptureStatus::idle());
}

TEST(CaptureStatusTest, AbsentTradeMessageAndFrameAreLeftOut) {
    auto status = fullStatus();
    status.activeTradeId.reset();
    status.message.reset();
    status.lastFrameAt.reset();
    const json encoded = toJSON(status);
    // Cleared optional fields are left out of the encoding rather than written as null, and
    // decoding leaves them unset again.
    for (const char* key : {"activeTradeId", "message", "lastFrameAt"}) EXPECT_FALSE(encoded.contains(key)) << key;
    EXPECT_TRUE(encoded.contains("sourceId"));
    EXPECT_EQ(captureStatusFromJSON(encoded), status);
}

TEST(CaptureStatusTest, RoundTripsAndRefusesWrongTypes) {
    const auto status = fullStatus();
    const json encoded = toJSON(status);
    // 11 always-written keys plus 7 optional ones, all set by fullStatus.
    EXPECT_EQ(encoded.size(), 18u);
    EXPECT_EQ(encoded.at("fps"), 30);
    // fps must stay an integer in the JSON, not become 30.0.
    EXPECT_TRUE(encoded.at("fps").is_number_integer());
    // Round trips through text as well, so dumping and reparsing changes no field.
    EXPECT_EQ(captureStatusFromJSON(json::parse(encoded.dump())), status);

    // Each is the wrong JSON type for its key: a number for a bool, a fraction for an integer,
    // null for the phase, a number for a string, a string for a number.
    const std::vector<std::pair<const char*, json>> damaged = {
        {"stalled", 0}, {"fps", 29.5}, {"phase", nullptr}, {"message", 7}, {"measuredFps", "29.97"}};
    for (const auto& [key, value] : damaged) {
        json broken = encoded;
        broken[key] = value;
        EXPECT_THROW(captureStatusFromJSON(broken), json::exception) << key;
    }
    json missing = encoded;
    missing.erase("restartCount");
    // Dropping one always-written key also throws.
    EXPECT_THROW(captureStatusFromJSON(missing), json::exception);
}

TEST(CapturePreviewFrameTest, RoundTripsAndRequiresEveryKey) {
    const CapturePreviewFrame frame{"window:42", 640, 360, 1765364400.25, 7, "/9j/4AAQ"};
    const json encoded = toJSON(frame);
    EXPECT_EQ(encoded, json::parse(R"({"sourceId":"window:42","width":640,"height":360,
        "capturedAt":1765364400.25,"frameIndex":7,"jpegBase64":"/9j/4AAQ"})"));
    EXPECT_EQ(capturePreviewFrameFromJSON(encoded), frame);
    // Each of the six keys is required; removing any one throws.
    for (const auto& [key, unused] : encoded.items()) {
        json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(capturePreviewFrameFromJSON(missing), json::exception) << key;
    }
}

TEST(CaptureEngineEventTest, EventsOfOneCaseCompareByTheirPayload) {
    TradeManifest marked;
    marked.sessionId = "t";
    TradeManifest other = marked;
    other.sessionId = "u";
    const CaptureEngineEvent event = captureevent::TradeMarked{marked};
    // Variant equality compares the case first, then the payload's defaulted ==, so one differing
    // field makes two events unequal.
    EXPECT_EQ(event, CaptureEngineEvent(captureevent::TradeMarked{marked}));
    EXPECT_NE(event, CaptureEngineEvent(captureevent::TradeMarked{other}));
    EXPECT_NE(CaptureEngineEvent(captureevent::Failure{"No frames for 4.5s from Chart."}),
              CaptureEngineEvent(captureevent::Failure{"No frames for 5.0s from Chart."}));
}

}  // namespace
}  // namespace halvex
