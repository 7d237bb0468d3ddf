/*
 * Tests OnTradeRecorder's bookkeeping: writing starts on a mark and stays open-ended while any
 * marked trade is open. It becomes due at the latest ended trade's stop, stops at once when a
 * release leaves nothing, and finish hands over the written trades and starts afresh.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/capture/engine/OnTradeRecorder.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A finish filter that accepts every trade.
const auto everyTrade = [](const std::string&) { return true; };

TEST(OnTradeRecorder, WritesFromAMarkUntilItsEndPlusPostRoll) {
    OnTradeRecorder recorder;
    EXPECT_FALSE(recorder.isWriting());
    recorder.mark("a");
    EXPECT_TRUE(recorder.isWriting());
    EXPECT_FALSE(recorder.isDue(1e12));  // open-ended while the trade is open

    // Stop 110 lies after now (100), so the end alone does not stop writing.
    EXPECT_FALSE(recorder.end("a", 110, 100));  // the post-roll is still ahead
    EXPECT_FALSE(recorder.isDue(109.9));
    EXPECT_TRUE(recorder.isDue(110));
    // An unmarked trade cannot end anything.
    EXPECT_FALSE(recorder.end("unknown", 0, 1e12));
}

// Each row: the steps, then whether writing may stop at time 1000 (after every stop).
TEST(OnTradeRecorder, WritingGoesOnWhileAnyTradeIsOpenOrItsPostRollLasts) {
    struct Case {
        const char* name;
        std::function<bool(OnTradeRecorder&)> steps;  // returns what the last step answered
        bool lastAnswer;
        bool dueAtTheEnd;
    };
    const Case cases[] = {
        {"ending B keeps A's recording going",
         [](OnTradeRecorder& r) {
             r.mark("a");
             r.mark("b");
             // a is still open, so writing is not due now or at 1000.
             return r.end("b", 100, 200);
         },
         false, false},
        {"the latest post-roll decides",
         [](OnTradeRecorder& r) {
             r.mark("a");
             r.mark("b");
             r.end("a", 900, 200);
             // Both ends are at 200, before b's 500 and a's 900; at 1000 the later stop, 900, has
             // passed.
             return r.end("b", 500, 200);
         },
         false, true},
        {"a new mark calls a pending stop off",
         [](OnTradeRecorder& r) {
             r.mark("a");
             r.end("a", 100, 50);
             r.mark("b");
             // b is open, so even a's stop time is not due, and nothing is due at 1000 either.
             return r.isDue(100);
         },
         false, false},
        {"releasing the only open trade stops at once",
         [](OnTradeRecorder& r) {
             r.mark("a");
             // Nothing stays open or pending, so the answer is true; with no stops left,
             // isDue(1000) is false.
             return r.release("a", 50);
         },
         true, false},
        {"releasing one of two keeps writing",
         [](OnTradeRecorder& r) {
             r.mark("a");
             r.mark("b");
             return r.release("b", 50);
         },
         false, false},
        {"releasing the open one after the other ended waits for its post-roll",
         [](OnTradeRecorder& r) {
             r.mark("a");
             r.mark("b");
             r.end("a", 2000, 50);
             // a's stop at 2000 remains, so neither 50 nor 1000 has reached it.
             return r.release("b", 50);
         },
         false, false},
    };
    for (const auto& item : cases) {
        OnTradeRecorder recorder;
        EXPECT_EQ(item.steps(recorder), item.lastAnswer) << item.name;
        EXPECT_EQ(recorder.isDue(1000), item.dueAtTheEnd) << item.name;
    }
}

TEST(OnTradeRecorder, FinishingHandsOverTheTradesItWroteForAndStartsAfresh) {
    OnTradeRecorder recorder;
    recorder.mark("b");
    recorder.mark("a");
    recorder.mark("c");
    // Releasing c removes it from the written set, so finish does not hand it over.
    recorder.release("c", 0);
    const std::set<std::string> announced{"a"};
    // a is filtered out as already announced and c was released, so only b is handed over.
    EXPECT_THAT(recorder.finish([&](const std::string& id) { return !announced.count(id); }), ElementsAre("b"));
    EXPECT_FALSE(recorder.isWriting());
    // The first finish cleared every set, so a second one hands over nothing.
    EXPECT_THAT(recorder.finish(everyTrade), IsEmpty());
}

}  // namespace
}  // namespace halvex
