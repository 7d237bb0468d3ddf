#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/capture/engine/OnTradeRecorder.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto everyTrade = [](const std::string&) { return true; };

TEST(OnTradeRecorder, WritesFromAMarkUntilTheLastMarkedTradesStop) {
    OnTradeRecorder recorder;
    EXPECT_FALSE(recorder.isWriting());
    recorder.mark("a");
    EXPECT_TRUE(recorder.isWriting());
    EXPECT_FALSE(recorder.isDue(1e12));  // no stop yet

    EXPECT_FALSE(recorder.end("a", 110, 100));  // the post-roll is still ahead
    EXPECT_FALSE(recorder.isDue(109.9));
    EXPECT_TRUE(recorder.isDue(110));
    EXPECT_TRUE(recorder.end("a", 105, 105));  // already reached: finish now
}

TEST(OnTradeRecorder, OnlyTheTradeMarkedLastDecidesAndANewMarkCallsTheStopOff) {
    OnTradeRecorder recorder;
    recorder.mark("a");
    recorder.mark("b");
    EXPECT_FALSE(recorder.end("a", 100, 200));  // not the current trade
    EXPECT_FALSE(recorder.isDue(200));
    recorder.end("b", 150, 100);
    recorder.mark("c");
    EXPECT_FALSE(recorder.isDue(200));
}

TEST(OnTradeRecorder, FinishingHandsOverTheTradesItWroteForAndStartsAfresh) {
    OnTradeRecorder recorder;
    recorder.mark("b");
    recorder.mark("a");
    recorder.mark("b");
    const std::set<std::string> announced{"a"};
    const auto awaits = [&](const std::string& id) { return !announced.count(id); };
    EXPECT_THAT(recorder.finish(awaits), ElementsAre("b"));
    EXPECT_FALSE(recorder.isWriting());
    EXPECT_THAT(recorder.finish(everyTrade), IsEmpty());

    // The current trade goes with it even when already announced, unless it is left out.
    recorder.mark("z");
    recorder.mark("y");
    EXPECT_THAT(recorder.finish([](const std::string&) { return false; }), ElementsAre("y"));
    recorder.mark("x");
    EXPECT_THAT(recorder.finish([](const std::string&) { return false; }, false), IsEmpty());
}

}  // namespace
}  // namespace halvex
