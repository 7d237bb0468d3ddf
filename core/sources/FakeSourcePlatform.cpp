/*
 * Implements the SourcePlatform calls from public fields that a test sets beforehand. Each call
 * records its arguments under the lock before doing anything else. A scripted error is therefore
 * thrown only after the call has been counted. shareableContent filters out windows not on screen
 * only when asked for on-screen windows. captureImage refuses a window scripted as not on screen
 * and otherwise returns a blank buffer of the asked size.
 */
#include "core/sources/FakeSourcePlatform.h"

#include <algorithm>

#include "core/support/PlatformError.h"

namespace halvex {

ShareableContent FakeSourcePlatform::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) {
    {
        // Only the recording is locked. The scripted answers are read without the lock, which
        // holds as long as they are set before the calls begin.
        std::lock_guard guard(lock_);
        ++contentCalls;
        lastExcludeDesktopWindows = excludeDesktopWindows;
        lastOnScreenWindowsOnly = onScreenWindowsOnly;
    }
    // The call has already been recorded, so a test can still check the flags of a call that
    // threw.
    if (contentError) std::rethrow_exception(contentError);
    // When it is set, `allContent` is returned as it is, without filtering.
    if (!onScreenWindowsOnly && allContent) return *allContent;
    ShareableContent content = onScreenContent;
    if (onScreenWindowsOnly) {
        std::erase_if(content.windows, [](const ShareableWindow& window) { return !window.isOnScreen; });
    }
    return content;
}

std::optional<ShareableApplication> FakeSourcePlatform::runningApplication(std::int32_t processId) {
    // Reads the map without the lock; an unknown process id answers nullopt.
    const auto found = applications.find(processId);
    if (found == applications.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<PixelBuffer> FakeSourcePlatform::captureImage(const CaptureContentFilter& filter, int width,
                                                             int height) {
    {
        std::lock_guard guard(lock_);
        lastCaptureFilter = filter;
        lastCaptureWidth = width;
        lastCaptureHeight = height;
    }
    if (captureError) std::rethrow_exception(captureError);
    // A window scripted as not on screen has no pixels to read, as on a display server.
    const auto& windows = (allContent ? *allContent : onScreenContent).windows;
    const auto scripted = std::find_if(windows.begin(), windows.end(), [&](const ShareableWindow& window) {
        return window.windowId == filter.windowId;
    });
    // A display, or a window id that no content mentions, still gets a buffer; only a window
    // scripted as not on screen is refused.
    if (filter.kind == CaptureContentFilter::Kind::window && scripted != windows.end() && !scripted->isOnScreen) {
        throw PlatformError("FakeSourcePlatform", 1,
                            "The window " + std::to_string(filter.windowId) + " is not viewable.");
    }
    return PixelBuffer::create(width, height);
}

std::vector<std::uint8_t> FakeSourcePlatform::encodeJPEG(const PixelBuffer&, double quality) {
    std::lock_guard guard(lock_);
    lastQuality = quality;
    // The scripted bytes are returned whatever the image is.
    return jpeg;
}

}  // namespace halvex
