#include "core/capture/ChangedFrameSchedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/capture/CaptureFrameMode.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

// The times at which a 30 fps pacer takes frames over `seconds`, the area changing at `changes`.
std::vector<double> takenTimes(double segmentSeconds, double seconds, const std::vector<double>& changes) {
    ChangedFrameSchedule schedule(segmentSeconds);
    std::vector<double> taken;
    std::size_t nextChange = 0;
    bool changed = false;
    for (int tick = 0; tick / 30.0 <= seconds + 1e-9; ++tick) {
        const double now = 100 + tick / 30.0;  // any origin
        while (nextChange < changes.size() && 100 + changes[nextChange] <= now + 1e-9) {
            changed = true;
            ++nextChange;
        }
        if (schedule.shouldTake(now, changed)) {
            schedule.taken(now);
            taken.push_back(now - 100);
            changed = false;
        }
    }
    return taken;
}

TEST(ChangedFrameSchedule, AStillAreaGivesTheFloorRateAndAFrameAtEachSegmentBoundary) {
    // Segments of 2.5 s: the floor gives 0, 1, 2, 3, ...; the boundary at 2.5 s adds one there, and
    // the floor then counts from it (3.5, 4.5); the boundary at 5.0 comes right after 4.5.
    const auto taken = takenTimes(2.5, 6, {});
    const std::vector<double> expected{0, 1, 2, 2.5, 3.5, 4.5, 5.0, 6.0};
    ASSERT_EQ(taken.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(taken[i], expected[i], 1.0 / 30 + 1e-9) << i;
}

TEST(ChangedFrameSchedule, ChangesAreTakenAtTheNextTickOnceForAllThatCameBetweenTwoTicks) {
    const auto taken = takenTimes(10, 1.5, {0.21, 0.22, 0.5});
    const std::vector<double> expected{0, 0.21, 0.5, 1.5};
    ASSERT_EQ(taken.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(taken[i], expected[i], 1.0 / 30 + 1e-9) << i;
}

TEST(CaptureFrameMode, ParsesItsTwoNamesAndRefusesOthersQuotingThem) {
    EXPECT_EQ(parseCaptureFrameModeStrict("constant"), CaptureFrameMode::constant);
    EXPECT_EQ(parseCaptureFrameModeStrict("changed"), CaptureFrameMode::changed);
    EXPECT_EQ(rawValue(CaptureFrameMode::changed), "changed");
    try {
        parseCaptureFrameModeStrict("Changed");
        FAIL() << "accepted";
    } catch (const HalvexNativeError& error) {
        EXPECT_STREQ(error.what(), "Invalid payload: frameMode must be \"constant\" or \"changed\", not \"Changed\".");
    }
}

}  // namespace
}  // namespace halvex
