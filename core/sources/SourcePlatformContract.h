/*
 * Defines the behaviour every SourcePlatform implementation must show, as a typed gtest suite that
 * is parameterised by a driver type satisfying SourcePlatformDriver. Each test gets a fresh
 * fixture that builds its driver, then calls make() and then scene(), so the platform exists
 * before the scene values are read. The cases cover listing with and without unmapped windows,
 * letterboxed stills, JPEG encoding, the queries that must not throw, an unreachable server and
 * overlapping calls from two threads. An implementation's test file runs all of them by passing
 * its driver to INSTANTIATE_TYPED_TEST_SUITE_P.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/sources/SourcePlatform.h"
#include "core/support/PlatformError.h"

namespace halvex {

// What a display shows while a case runs: one visible window with a title and an owner process,
// and one window that is not mapped.
struct SourceScene {
    // The window the listing must show as on-screen, with exactly visibleTitle and visibleFrame;
    // the capture case assumes a 400 x 300 frame for its letterbox rows.
    std::uint32_t visibleWindow = 0;
    std::string visibleTitle;
    SourceRect visibleFrame;
    // The owner's process id, which must appear on the visible window, in the application list and
    // through runningApplication.
    std::int32_t ownerProcessId = 0;
    // The unmapped window: it is listed only when unmapped windows are requested, and captureImage
    // must refuse it.
    std::uint32_t hiddenWindow = 0;
};

// What every SourcePlatform promises, written once and run against each implementation through a
// driver:
//
//   make()                 a platform whose display shows scene();
//   scene()                the windows that display shows;
//   closeVisibleWindow()   closes the visible window;
//   makeUnreachable()      a platform whose display server cannot be reached.
template <typename Driver>
concept SourcePlatformDriver = requires(Driver driver) {
    { driver.make() } -> std::convertible_to<std::shared_ptr<SourcePlatform>>;
    { driver.scene() } -> std::convertible_to<SourceScene>;
    // Only callability is required; the return value is ignored, and the effect must be seen
    // through the platform that make() returned.
    driver.closeVisibleWindow();
    { driver.makeUnreachable() } -> std::convertible_to<std::shared_ptr<SourcePlatform>>;
};

// Each TYPED_TEST_P case runs once per driver type named at instantiation, through this fixture's
// members.
template <SourcePlatformDriver Driver>
class SourcePlatformContract : public ::testing::Test {
protected:
    // Aims at the visible window by id and frame. After closeVisibleWindow the same filter names a
    // window that is gone, which the capture case relies on.
    CaptureContentFilter visibleWindowFilter() const {
        CaptureContentFilter filter;
        filter.kind = CaptureContentFilter::Kind::window;
        filter.windowId = scene.visibleWindow;
        filter.frame = scene.visibleFrame;
        return filter;
    }
    // The visible window as the listing must show it.
    auto isTheVisibleWindow() const {
        using namespace ::testing;
        // All fields must match on one entry, so a listing that reports the right id with a wrong
        // title, frame, flag or owner process fails Contains.
        return AllOf(Field(&ShareableWindow::windowId, scene.visibleWindow),
                     Field(&ShareableWindow::title, Optional(scene.visibleTitle)),
                     Field(&ShareableWindow::frame, scene.visibleFrame), Field(&ShareableWindow::isOnScreen, true),
                     Field(&ShareableWindow::owner,
                           Optional(Field(&ShareableApplication::processId, Optional(scene.ownerProcessId)))));
    }
    // Keeps listing order, so the threading case also requires both threads to see windows in the
    // same order as the first call.
    static std::vector<std::uint32_t> windowIds(const ShareableContent& content) {
        std::vector<std::uint32_t> ids;
        for (const auto& window : content.windows) ids.push_back(window.windowId);
        return ids;
    }

    // Members are initialised in declaration order: the driver must come first, because platform
    // and scene are filled from it, and make() runs before scene().
    Driver driver;
    std::shared_ptr<SourcePlatform> platform = driver.make();
    SourceScene scene = driver.scene();
};

// Declares the parameterised suite; each case below must also be named in
// REGISTER_TYPED_TEST_SUITE_P at the end or it never runs.
TYPED_TEST_SUITE_P(SourcePlatformContract);

TYPED_TEST_P(SourcePlatformContract, ListsTheVisibleWindowWithItsOwnerAndLeavesOutUnmappedOnesWhenAsked) {
    using namespace ::testing;
    // Asks for desktop windows and unmapped windows to be left out.
    const ShareableContent onScreen = this->platform->shareableContent(true, true);
    EXPECT_THAT(onScreen.displays, Not(IsEmpty()));
    EXPECT_THAT(onScreen.windows, Contains(this->isTheVisibleWindow()));
    // With onScreenWindowsOnly set, every listed window must report isOnScreen, not just the
    // visible one.
    EXPECT_THAT(onScreen.windows, Each(Field(&ShareableWindow::isOnScreen, true)));
    EXPECT_THAT(onScreen.windows, Not(Contains(Field(&ShareableWindow::windowId, this->scene.hiddenWindow))));
    EXPECT_THAT(onScreen.applications,
                Contains(Field(&ShareableApplication::processId, Optional(this->scene.ownerProcessId))));

    // With both filters off, the unmapped window must appear and report isOnScreen as false.
    const ShareableContent all = this->platform->shareableContent(false, false);
    EXPECT_THAT(all.windows, Contains(this->isTheVisibleWindow()));
    EXPECT_THAT(all.windows, Contains(AllOf(Field(&ShareableWindow::windowId, this->scene.hiddenWindow),
                                            Field(&ShareableWindow::isOnScreen, false))));
}

TYPED_TEST_P(SourcePlatformContract, CapturesStillsAtTheAskedSizeOnBlackAndRefusesHiddenOrClosedWindows) {
    // 400 x 300 fitted into 200 x 200 is 200 x 150: 25 black rows above and below.
    const auto still = this->platform->captureImage(this->visibleWindowFilter(), 200, 200);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width(), 200);
    EXPECT_EQ(still->height(), 200);
    EXPECT_EQ(still->pixelFormat(), PixelFormat::bgra);
    // Rows 2 and 197 fall inside the 25-row black bands, rows 0–24 and 175–199, at the centre
    // column 100. Each pixel is 4 BGRA bytes, and only blue, green and red are checked, so alpha
    // is free.
    for (const int row : {2, 197}) {
        const std::uint8_t* pixel = still->row(row) + 100 * 4;
        EXPECT_THAT(std::vector<int>(pixel, pixel + 3), ::testing::Each(0)) << "row " << row << " is not black";
    }

    // Display capture targets the first listed display; only the output size is checked, not its
    // pixels.
    const auto displays = this->platform->shareableContent(true, true).displays;
    ASSERT_THAT(displays, ::testing::Not(::testing::IsEmpty()));
    CaptureContentFilter display;
    display.kind = CaptureContentFilter::Kind::display;
    display.displayId = displays.front().displayId;
    display.frame = displays.front().frame;
    const auto screen = this->platform->captureImage(display, 320, 240);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width(), 320);
    EXPECT_EQ(screen->height(), 240);

    CaptureContentFilter unmapped = this->visibleWindowFilter();
    unmapped.windowId = this->scene.hiddenWindow;
    // An unmapped window must be refused with PlatformError rather than giving an empty or black
    // image.
    EXPECT_THROW(this->platform->captureImage(unmapped, 200, 200), PlatformError);
    // Closing happens through the driver, so the same platform object must notice the change on
    // its next capture.
    this->driver.closeVisibleWindow();
    EXPECT_THROW(this->platform->captureImage(this->visibleWindowFilter(), 200, 200), PlatformError);
}

TYPED_TEST_P(SourcePlatformContract, EncodesAStillAsJPEG) {
    const auto still = this->platform->captureImage(this->visibleWindowFilter(), 160, 120);
    ASSERT_TRUE(still);
    const auto jpeg = this->platform->encodeJPEG(*still, 0.7);
    // At least 4 bytes, so the two-byte start and end slices are both valid and do not overlap; FF
    // D8 and FF D9 are the JPEG start and end markers.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_THAT(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 2), ::testing::ElementsAre(0xFF, 0xD8));
    EXPECT_THAT(std::vector<std::uint8_t>(jpeg.end() - 2, jpeg.end()), ::testing::ElementsAre(0xFF, 0xD9));
}

TYPED_TEST_P(SourcePlatformContract, AnswersTheQueriesThatNeverThrow) {
    using namespace ::testing;
    // A reachable platform must give metadata, and both its display list and its window list must
    // be filled.
    const auto metadata = this->platform->windowMetadata();
    ASSERT_TRUE(metadata);
    EXPECT_THAT(metadata->displays, Optional(Not(IsEmpty())));
    EXPECT_THAT(metadata->windows, Contains(Field(&MetadataWindow::number, Optional(this->scene.visibleWindow))));
    EXPECT_THAT(this->platform->runningApplication(this->scene.ownerProcessId),
                Optional(Field(&ShareableApplication::processId, Optional(this->scene.ownerProcessId))));
    EXPECT_EQ(this->platform->runningApplication(4'000'000), std::nullopt);  // beyond any process id here
    // Any answer is accepted here, including none; only throwing fails.
    EXPECT_NO_THROW(this->platform->frontmostProcessId());
    // A reachable test platform must report pixel access as available.
    EXPECT_TRUE(this->platform->screenCapturePreflight());
    EXPECT_GT(this->platform->pixelScale(this->visibleWindowFilter()), 0);
}

TYPED_TEST_P(SourcePlatformContract, AnUnreachableServerFailsTheListingButNotTheQueries) {
    // A second platform from the same driver; the filter still comes from the reachable scene,
    // since an unreachable platform has no windows of its own.
    const auto unreachable = this->driver.makeUnreachable();
    EXPECT_THROW(unreachable->shareableContent(true, true), PlatformError);
    EXPECT_THROW(unreachable->captureImage(this->visibleWindowFilter(), 64, 64), PlatformError);
    EXPECT_EQ(unreachable->windowMetadata(), std::nullopt);
    EXPECT_FALSE(unreachable->screenCapturePreflight());
    EXPECT_EQ(unreachable->frontmostProcessId(), std::nullopt);
    // The result is not checked; only the promise not to throw is.
    EXPECT_NO_THROW(unreachable->runningApplication(this->scene.ownerProcessId));
}

// Calls overlap only here. On a scripted platform the answers are trivially the same: the case is
// there for ThreadSanitizer builds, which see any unguarded state the calls share.
TYPED_TEST_P(SourcePlatformContract, AnswersCallsFromSeveralThreadsAtOnce) {
    // The baseline is taken on the main thread before the workers start, and both workers must
    // reproduce it exactly.
    const auto expected = this->windowIds(this->platform->shareableContent(true, true));
    // Each thread writes only its own slot; the joins below order those writes before the main
    // thread reads them.
    std::vector<std::uint32_t> listed[2];
    bool captured[2] = {false, false};
    std::thread threads[2];
    for (int index = 0; index < 2; ++index) {
        // index is captured by value so each thread keeps its own slot; everything else is
        // captured by reference and outlives the threads because of the joins.
        threads[index] = std::thread([&, index] {
            try {
                for (int round = 0; round < 5; ++round) {
                    listed[index] = this->windowIds(this->platform->shareableContent(true, true));
                    // Only the last round's result is kept, so an earlier null capture would go
                    // unnoticed.
                    captured[index] = this->platform->captureImage(this->visibleWindowFilter(), 64, 64) != nullptr;
                }
            } catch (const std::exception& error) {
                // Caught inside the thread because an exception leaving a std::thread function
                // calls std::terminate; ADD_FAILURE records it instead.
                ADD_FAILURE() << "thread " << index << ": " << error.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(listed[index], expected) << "thread " << index;
        EXPECT_TRUE(captured[index]) << "thread " << index;
    }
}

// Every case defined above must be listed here, or gtest reports the suite as incomplete.
REGISTER_TYPED_TEST_SUITE_P(SourcePlatformContract, ListsTheVisibleWindowWithItsOwnerAndLeavesOutUnmappedOnesWhenAsked,
                            CapturesStillsAtTheAskedSizeOnBlackAndRefusesHiddenOrClosedWindows, EncodesAStillAsJPEG,
                            AnswersTheQueriesThatNeverThrow, AnUnreachableServerFailsTheListingButNotTheQueries,
                            AnswersCallsFromSeveralThreadsAtOnce);

}  // namespace halvex
