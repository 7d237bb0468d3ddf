/*
 * Checks the request-line decoder, the id recovery that runs when decoding fails, and the exact
 * wire text of response, error and event envelopes. The decoding tests give literal lines to
 * HelperRequest::decode and compare the result with aggregates built by hand. For every row of the
 * malformed-line table, the test asserts both that decode throws RequestDecodingError and what
 * recoverRequestId returns, so each row pins the two together. The envelope tests compare
 * halvexEncodeCompact output character for character, which also fixes key order and how numbers
 * are written.
 */
#include <gtest/gtest.h>

#include "core/support/JSONEncoding.h"
#include "helper/protocol/Envelopes.h"
#include "helper/protocol/HelperRecords.h"
#include "helper/protocol/HelperRequest.h"

namespace halvex {
namespace {

TEST(HelperRequestDecoding, ValidRequests) {
    const auto plain = HelperRequest::decode(R"({"id":"1","command":"ping"})");
    EXPECT_EQ(plain, (HelperRequest{"1", "ping", {}}));
    // The request without a payload is the baseline. An explicit null payload and an unknown extra
    // key must decode to the same value, and the defaulted operator== compares id, command and
    // payload at once.
    EXPECT_EQ(HelperRequest::decode(R"({"id":"1","command":"ping","payload":null})"), plain);
    EXPECT_EQ(HelperRequest::decode(R"({"id":"1","command":"ping","extra":[1,2]})"), plain);

    // Every JSON kind appears inside the payload. Integers such as 3 and 1 come back as doubles,
    // hence JSONValue(3.0) and JSONValue(1.0). A null member stays in the map as a key with a null
    // value instead of being dropped.
    const auto rich = HelperRequest::decode(
        R"({"id":"x","command":"c","payload":{"s":"t","n":3,"b":false,"o":{"k":null},"a":[1,"2"],"z":null}})");
    EXPECT_EQ(rich.payload.values.at("s"), JSONValue("t"));
    EXPECT_EQ(rich.payload.values.at("n"), JSONValue(3.0));
    EXPECT_EQ(rich.payload.values.at("b"), JSONValue(false));
    EXPECT_EQ(rich.payload.values.at("o"), JSONValue(JSONValue::Object{{"k", JSONValue(nullptr)}}));
    EXPECT_EQ(rich.payload.values.at("a"), JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue("2")}));
    EXPECT_TRUE(rich.payload.values.at("z").isNull());
}

TEST(HelperRequestDecoding, MalformedLinesAndTheRecoveredId) {
    struct Case {
        const char* line;
        std::optional<std::string> recoveredId;
    };
    // Each line must fail to decode, and the second field is what recoverRequestId must return
    // afterwards. A row such as {"id":"9"} is well-formed JSON that fails only the request shape,
    // so its id is still recovered as "9".
    const Case cases[] = {
        // Valid JSON that is not a request.
        {R"({"command":"ping"})", std::nullopt},
        {R"({"id":"9","command":3})", "9"},
        {R"({"id":"9"})", "9"},
        {R"({"id":"9","command":"ping","payload":[1]})", "9"},
        {R"({"id":"9","command":"ping","payload":"x"})", "9"},
        {R"(["id","1"])", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        // The id before or after the fault: a number the decoder cannot hold, a bare word, a
        // missing comma, brackets that do not match, a line cut short.
        {R"({"id":"1","command":"ping","payload":{"x":1e400}})", "1"},
        {R"({"payload":{"x":1e400},"command":"ping","id":"1"})", "1"},
        {R"( {"id":"2","command":ping})", "2"},
        {R"({"command":ping,"id":"2"})", "2"},
        {R"({"command":"ping" "id":"3"})", "3"},
        {R"({"payload":{"a":[1,2]]},"id":"4"})", std::nullopt},
        {R"({"id":"5","payload":{"a":[1,2}})", "5"},
        {R"({"id":"1","command":"ping")", "1"},
        // Only top-level members count, and only a string id; the last "id" decides, as in the decoder.
        {R"({"payload":{"id":"nested"},"command":1})", std::nullopt},
        {R"({"payload":[{"id":"nested"}],"x":1e400})", std::nullopt},
        {R"({"x":"\"id\":\"in a string\"","command":1})", std::nullopt},
        {R"({"id":5,"command":"ping"})", std::nullopt},
        {R"({"id":null,"x":1e400})", std::nullopt},
        {R"({"id":true,"x":1e400})", std::nullopt},
        {R"({"id":["7"],"x":1e400})", std::nullopt},
        {R"({"id":{"id":"7"},"x":1e400})", std::nullopt},
        {R"({"id":,"x":1e400})", std::nullopt},
        {R"({"id":"1","x":1e400,"id":"2"})", "2"},
        {R"({"id":"1","x":1e400,"id":2})", std::nullopt},
        // Escapes: quotes inside strings, a backslash at a string's end, an escaped key.
        {R"({"id":"a\"b","x":1e400})", "a\"b"},
        {R"({"x":"\\","id":"6","y":1e400})", "6"},
        {R"({"\u0069d":"8","x":1e400})", "8"},
        {R"({"id":"bad \q escape","x":1e400})", std::nullopt},
        // Unterminated strings: the id's own, and a later one that leaves the id readable.
        {R"({"command":"ping","id":"abc)", std::nullopt},
        {R"({"id":"1","command":"ping","payload":{"x":"open)", "1"},
        // A quote lost before the id makes it part of a string: nothing is recovered, nothing wrong.
        {R"({"command":"ping","payload":"open,"id":"1"})", std::nullopt},
    };
    // Streaming the line into each failure message names the row that broke, since the table rows
    // carry no other label.
    for (const auto& item : cases) {
        EXPECT_THROW(HelperRequest::decode(item.line), RequestDecodingError) << item.line;
        EXPECT_EQ(recoverRequestId(item.line), item.recoveredId) << item.line;
    }
}

// The expected texts show keys in alphabetical order, with error before id and id before ok, and
// whole numbers written without a fraction.
TEST(Envelopes, WireFormOfEveryShape) {
    EXPECT_EQ(halvexEncodeCompact(toJSON(SuccessEnvelope{"1", toJSON(PingResult{})})),
              R"({"id":"1","ok":true,"result":{"protocolVersion":2,"version":"0.3.0"},"type":"response"})");
    EXPECT_EQ(halvexEncodeCompact(toJSON(ErrorEnvelope{"43", "No capture session is running."})),
              R"({"error":"No capture session is running.","id":"43","ok":false,"type":"response"})");
    EXPECT_EQ(halvexEncodeCompact(toJSON(EventEnvelope{"protocol-error", toJSON(ProtocolErrorResult{"m"})})),
              R"({"event":"protocol-error","result":{"message":"m"},"type":"event"})");
    EXPECT_EQ(halvexEncodeCompact(toJSON(ThumbnailResult{"window:1", "AAAA"})),
              R"({"jpegBase64":"AAAA","sourceId":"window:1"})");
}

// Fields left unset still appear with their defaults, such as the empty bundleId and false
// screenPermission, so the full key set is always written. The raw literals are concatenated only
// to keep the long expected line readable.
TEST(Envelopes, HelloAndIdentityKeysComeSorted) {
    HelperHello hello;
    hello.token = "t/1";
    hello.processId = 42;
    hello.bundlePath = "/opt/halvex";
    hello.responsible = ResponsibleProcess::Info{7, "Halvex", "com.halvex.desktop", false};
    EXPECT_EQ(halvexEncodeCompact(toJSON(EventEnvelope{"hello", toJSON(hello)})),
              R"({"event":"hello","result":{"bundleId":"","bundlePath":"/opt/halvex","launchMode":"launch-services",)"
              R"("processId":42,"protocolVersion":2,"responsibleBundleId":"com.halvex.desktop","responsibleIsSelf":false,)"
              R"("responsibleName":"Halvex","responsibleProcessId":7,"screenPermission":false,"token":"t/1",)"
              R"("version":"0.3.0"},"type":"event"})");
    HelperIdentityResult identity;
    identity.executablePath = "/opt/halvex/HalvexMacHelper";
    identity.processId = 42;
    EXPECT_EQ(halvexEncodeCompact(toJSON(identity)),
              R"({"accessibilityPermission":false,"bundleId":"","bundlePath":"","executablePath":"/opt/halvex/HalvexMacHelper",)"
              R"("processId":42,"protocolVersion":2,"screenPermission":false,"version":"0.3.0"})");
}

}  // namespace
}  // namespace halvex
