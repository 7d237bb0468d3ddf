#include <gtest/gtest.h>

#include "core/capture/engine/FrameTimeline.h"

namespace halvex {
namespace {

TEST(FrameTimeline, FramesFollowTheStreamClockFromTheFirstFramesWallClock) {
    FrameTimeline timeline;
    EXPECT_DOUBLE_EQ(*timeline.stamp(MediaTime::fromSeconds(50, 600), 1000), 1000);
    // A late wall clock does not move later frames: only the stream's distances count.
    EXPECT_DOUBLE_EQ(*timeline.stamp(MediaTime::fromSeconds(50.5, 600), 2000), 1000.5);
    EXPECT_DOUBLE_EQ(*timeline.stamp(MediaTime::make(51'000'000, 1'000'000), 3000), 1001);
    EXPECT_EQ(timeline.framesCaptured(), 3);
    EXPECT_DOUBLE_EQ(*timeline.lastFrameAt(), 1001);
}

TEST(FrameTimeline, UnusableTimeStampsAreNeitherStampedNorCounted) {
    FrameTimeline timeline;
    for (const auto& unusable : {MediaTime::invalid(), MediaTime::positiveInfinity(), MediaTime::indefinite()}) {
        EXPECT_FALSE(timeline.stamp(unusable, 1000));
    }
    EXPECT_EQ(timeline.framesCaptured(), 0);
    EXPECT_FALSE(timeline.lastFrameAt());
    EXPECT_DOUBLE_EQ(*timeline.stamp(MediaTime::fromSeconds(7, 600), 1234), 1234);  // the first usable one
}

TEST(FrameTimeline, TheRateComesFromTheNewestFramesOnly) {
    FrameTimeline timeline;
    EXPECT_EQ(timeline.measuredFrameRate(), 0);
    timeline.stamp(MediaTime::fromSeconds(0, 600), 0);
    EXPECT_EQ(timeline.measuredFrameRate(), 0);  // one frame has no rate
    // 100 frames at 10 fps, then 100 at 25 fps: only the last 90 count.
    for (int i = 1; i <= 100; ++i) timeline.stamp(MediaTime::fromSeconds(i * 0.1, 600), 0);
    for (int i = 1; i <= 100; ++i) timeline.stamp(MediaTime::fromSeconds(10 + i * 0.04, 600), 0);
    EXPECT_NEAR(timeline.measuredFrameRate(), 25, 1e-6);
    // Frames with one time give no rate rather than a division by zero.
    FrameTimeline still;
    still.stamp(MediaTime::fromSeconds(1, 600), 0);
    still.stamp(MediaTime::fromSeconds(1, 600), 0);
    EXPECT_EQ(still.measuredFrameRate(), 0);
}

}  // namespace
}  // namespace halvex
