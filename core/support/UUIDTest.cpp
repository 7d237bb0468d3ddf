#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/support/UUID.h"

namespace halvex {
namespace {

TEST(RandomUUID, IsAnUpperCaseVersionFourUUIDAndNeverRepeats) {
    // Version 4 in the third group, the RFC 4122 variant (8, 9, A or B) in the fourth.
    static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = halvexRandomUUID();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        EXPECT_TRUE(seen.insert(uuid).second) << uuid;
    }
}

}  // namespace
}  // namespace halvex
