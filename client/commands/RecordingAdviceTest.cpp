/*
 * Tests the recording advice starting from the default RecordingOptions. Each table case changes
 * one field and expects exactly one warning. The roll checks must throw for a negative value and
 * stay silent for the defaults. The post-roll notes are checked for one stop inside a post-roll
 * and one after every post-roll.
 */
#include "client/commands/RecordingAdvice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/commands/CommandLine.h"

namespace halvex::client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RecordingOptions defaults() { return RecordingOptions{}; }

TEST(RecordingAdvice, SettingsThatCannotTakeEffectAreSaidBeforeRecording) {
    EXPECT_THAT(recordingWarnings(defaults()), IsEmpty());
    struct Case {
        void (*apply)(RecordingOptions&);
        const char* warning;
    };
    // The defaults are pre-roll 120, buffer 180 and segment 10, so each case trips exactly one
    // rule. For example, buffer 60 trips the pre-roll rule, but segment 10 still fits.
    const Case cases[] = {
        {[](RecordingOptions& o) { o.recordMode = "on-trade"; },
         "--pre-roll 120 has no effect with --mode on-trade: nothing is recorded before a mark."},
        {[](RecordingOptions& o) { o.bufferSeconds = 60; },
         "--pre-roll 120 is longer than --buffer-seconds 60: a trade keeps at most 60 s before its mark."},
        {[](RecordingOptions& o) { o.segmentSeconds = 200; },
         "--segment-seconds 200 is longer than --buffer-seconds 180: the buffer holds at least one whole segment, so "
         "it keeps about 200 s."},
        {[](RecordingOptions& o) { o.fps = 29.97; }, "--fps 29.97 is recorded as 30: the helper records whole frame rates."},
    };
    for (const Case& c : cases) {
        RecordingOptions options = defaults();
        c.apply(options);
        EXPECT_THAT(recordingWarnings(options), ElementsAre(c.warning));
    }
    RecordingOptions negative = defaults();
    negative.postRollSeconds = -1;
    EXPECT_THROW(refuseImpossibleRecording(negative), UsageError);
    EXPECT_NO_THROW(refuseImpossibleRecording(defaults()));
}

TEST(RecordingAdvice, AStopDuringAPostRollSaysHowMuchOfTheClipIsMissing) {
    // Each trade is given as session id, end time and post-roll seconds.
    const std::vector<EndedTrade> trades{{"T1", 100, 30}, {"T2", 50, 30}};
    EXPECT_THAT(cutPostRollNotes(trades, 112),
                ElementsAre("Trade \"T1\" stopped 12.0 s into its 30 s post-roll: its clip ends 18.0 s early."));
    // At 131, T1's post-roll has ended at 130 and T2's at 80, so nothing is reported.
    EXPECT_THAT(cutPostRollNotes(trades, 131), IsEmpty());
}

}  // namespace
}  // namespace halvex::client
