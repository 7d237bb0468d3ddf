/*
 * Checks that HelperRequest::decode accepts a payload member nested exactly maximumNestingDepth
 * containers deep and refuses one level more, for arrays and objects alike. The depth message must
 * arrive wrapped in RequestDecodingError, and the request id must still be recoverable from the
 * refused line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "helper/protocol/HelperRequest.h"

namespace halvex {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A request whose payload member `v` nests `levels` arrays (or objects) inside each other.
std::string nestedRequest(int levels, bool objects) {
    std::string value;
    // For two levels of arrays the member is [[1]]; for two levels of objects it is {"k":{"k":1}}.
    for (int i = 0; i < levels; ++i) value += objects ? "{\"k\":" : "[";
    value += "1";
    for (int i = 0; i < levels; ++i) value += objects ? "}" : "]";
    return R"({"id":"7","command":"ping","payload":{"v":)" + value + "}}";
}

TEST(JSONValueNesting, DeepValuesAreRefusedInsteadOfExhaustingTheStack) {
    struct Case {
        int levels;
        bool objects;
        bool accepted;
    };
    const Case cases[] = {
        {JSONValue::maximumNestingDepth, false, true},
        {JSONValue::maximumNestingDepth, true, true},
        {JSONValue::maximumNestingDepth + 1, false, false},
        {JSONValue::maximumNestingDepth + 1, true, false},
        {15'000, false, false},  // a 30 KB line that once crashed the helper
        {15'000, true, false},
    };
    for (const auto& item : cases) {
        const auto line = nestedRequest(item.levels, item.objects);
        if (item.accepted) {
            EXPECT_NO_THROW(HelperRequest::decode(line)) << item.levels;
            continue;
        }
        EXPECT_THAT([&] { HelperRequest::decode(line); },
                    ThrowsMessage<RequestDecodingError>(HasSubstr("nest deeper than 64 levels")))
            << item.levels;
        // The fault sits in the payload after the id, so recovery still finds "7" however deep the
        // nesting runs.
        EXPECT_EQ(recoverRequestId(line), "7");
    }
}

}  // namespace
}  // namespace halvex
