/*
 * Runs the shared SourcePlatform contract against FakeSourcePlatform. FakePlatformDriver scripts
 * the fake's listing, metadata, application table and focus from one SourceScene. It stands in for
 * closing a window and for a lost server by storing PlatformError exception pointers in the fake's
 * error fields. The driver keeps the fake it hands out, so later calls change the platform the
 * fixture already holds.
 */
#include <gtest/gtest.h>

#include "core/sources/FakeSourcePlatform.h"
#include "core/sources/SourcePlatform.h"
#include "core/sources/SourcePlatformContract.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

// Scripts the fake with the scene the contract asks for: one display, a visible window and an
// unmapped one of the same application.
class FakePlatformDriver {
public:
    std::shared_ptr<SourcePlatform> make() {
        // One owner record is shared by both windows, the application list and the process table.
        const ShareableApplication owner{"org.example.charts", "Charts", scene_.ownerProcessId};
        ShareableWindow visible;
        visible.windowId = scene_.visibleWindow;
        visible.frame = scene_.visibleFrame;
        visible.title = scene_.visibleTitle;
        visible.isOnScreen = true;
        visible.owner = owner;
        // Copied from the visible window so the hidden one keeps the same frame and owner; only
        // its id, title and on-screen flag differ.
        ShareableWindow hidden = visible;
        hidden.windowId = scene_.hiddenWindow;
        hidden.title = "Hidden";
        hidden.isOnScreen = false;
        // The listing includes the hidden window; the fake is given one display that is 1024 x 768
        // at the origin.
        fake_->onScreenContent = {{{1, {0, 0, 1024, 768}, 1024, 768, "Screen"}}, {visible, hidden}, {owner}};
        WindowMetadata metadata;
        metadata.displays = std::vector<MetadataDisplay>{{1, {0, 0, 1024, 768}, 1024, 768, "Screen"}};
        metadata.windows = {{0, scene_.visibleWindow, owner.applicationName, scene_.visibleFrame,
                             scene_.ownerProcessId, scene_.visibleTitle}};
        fake_->metadata = metadata;
        fake_->applications[scene_.ownerProcessId] = owner;
        fake_->frontmost = scene_.ownerProcessId;
        return fake_;
    }
    SourceScene scene() const { return scene_; }
    // Changes the same fake that make() returned, so the fixture's platform now fails captures.
    void closeVisibleWindow() { fake_->captureError = failure("The window no longer exists."); }
    std::shared_ptr<SourcePlatform> makeUnreachable() {
        auto unreachable = std::make_shared<FakeSourcePlatform>();
        unreachable->contentError = failure("The X server connection failed or was closed.");
        // The same exception pointer serves both listing and capture failures.
        unreachable->captureError = unreachable->contentError;
        // The contract requires preflight to be false on an unreachable platform.
        unreachable->preflight = false;
        return unreachable;
    }

private:
    static std::exception_ptr failure(const char* description) {
        return std::make_exception_ptr(PlatformError("FakeSourcePlatform", 1, description));
    }

    // The 400 x 300 frame is the size the contract's letterbox arithmetic assumes; the window and
    // owner ids only need to differ.
    SourceScene scene_{41, "Chart", {40, 60, 400, 300}, 700, 42};
    std::shared_ptr<FakeSourcePlatform> fake_ = std::make_shared<FakeSourcePlatform>();
};

// Fake is the instantiation prefix that gtest puts in front of each case's name.
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, SourcePlatformContract, ::testing::Types<FakePlatformDriver>);

}  // namespace
}  // namespace halvex
