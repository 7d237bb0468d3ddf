/*
 * Table-tests selectSource against a four-source listing. A helper builds each source and derives
 * its type from the id prefix. A second test checks that a HelperRequest leaves out an empty
 * payload and otherwise decodes back to itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/commands/RecordingSession.h"
#include "client/commands/SourceSelection.h"
#include "helper/protocol/HelperRequest.h"

namespace halvex::client {
namespace {

NativeCaptureSource source(const std::string& id, const std::string& name, const std::string& app) {
    NativeCaptureSource row;
    row.id = id;
    // The type is the text before the colon, so "window:10" gets type window.
    row.type = id.substr(0, id.find(':'));
    row.name = name;
    row.appName = app;
    return row;
}

TEST(SourceSelecting, ListedIdsScreensAndTitleMatches) {
    SourceCatalogListing listing;
    listing.sources = {source("screen:77", "HDMI-1", "System"), source("window:10", "ES1! 5432.25", "TradingView"),
                       source("window:11", "Notes", "Editor"), source("window:12", "Chart - TradingView", "Firefox")};
    struct Case {
        std::string text;
        SourceSelection expected;
    };
    const Case cases[] = {
        {"window:999", {"window", "999", ""}},  // taken as it is, even when not listed
        {"window:11", {"window", "11", "Notes"}},
        {"screen", {"screen", "77", "HDMI-1"}},
        {"notes", {"window", "11", "Notes"}},
        {"tradingview", {"window", "10", "ES1! 5432.25"}},  // the exact application name wins over a part of a title
        {"chart", {"window", "12", "Chart - TradingView"}},
    };
    for (const auto& c : cases) EXPECT_EQ(selectSource(c.text, listing), c.expected) << c.text;
    // The UsageError thrown for no match is expected to be catchable as std::runtime_error.
    EXPECT_THROW(selectSource("absent", listing), std::runtime_error);
    // In several names: the choices are named.
    EXPECT_THAT([&] { selectSource("e", listing); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("window:11")));
}

TEST(RequestEncoding, PayloadIsLeftOutWhenEmptyAndRoundTripsOtherwise) {
    HelperRequest request{"ctl-1", "ping", {}};
    // An empty payload produces no payload key at all.
    EXPECT_EQ(toJSON(request), (nlohmann::json{{"id", "ctl-1"}, {"command", "ping"}}));
    request.command = "markTrade";
    request.payload.values["sessionId"] = "T1";
    request.payload.values["preRollSeconds"] = 2.5;
    // A payload with a string and a number must survive encoding and decoding unchanged.
    EXPECT_EQ(HelperRequest::decode(toJSON(request).dump()), request);
}

}  // namespace
}  // namespace halvex::client
