#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sources/SourcePlatform.h"

namespace halvex {

// Scripted answers and call counters for unit tests and demos. Set the answers before the calls
// begin; the calls themselves may come from several threads at once.
class FakeSourcePlatform : public SourcePlatform {
public:
    // The content answered by shareableContent (by its onScreenWindowsOnly flag), or the error thrown.
    // Asked for on-screen windows only, it leaves out those scripted as not on screen, as the
    // display servers do.
    ShareableContent onScreenContent;
    std::optional<ShareableContent> allContent;  // for onScreenWindowsOnly == false; onScreenContent when unset
    std::exception_ptr contentError;
    std::optional<WindowMetadata> metadata;
    std::map<std::int32_t, ShareableApplication> applications;
    std::optional<std::int32_t> frontmost;
    bool preflight = true;
    double scale = 1;
    // captureImage throws it when set; a window scripted as not on screen it refuses anyway.
    std::exception_ptr captureError;
    std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xD9};

    // What the catalog asked for.
    int contentCalls = 0;
    std::optional<bool> lastOnScreenWindowsOnly;
    std::optional<bool> lastExcludeDesktopWindows;
    std::optional<CaptureContentFilter> lastCaptureFilter;
    int lastCaptureWidth = 0;
    int lastCaptureHeight = 0;
    std::optional<double> lastQuality;

    ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
    std::optional<WindowMetadata> windowMetadata() override { return metadata; }
    std::optional<ShareableApplication> runningApplication(std::int32_t processId) override;
    std::optional<std::int32_t> frontmostProcessId() override { return frontmost; }
    bool screenCapturePreflight() override { return preflight; }
    double pixelScale(const CaptureContentFilter&) override { return scale; }
    std::shared_ptr<PixelBuffer> captureImage(const CaptureContentFilter& filter, int width, int height) override;
    std::vector<std::uint8_t> encodeJPEG(const PixelBuffer& image, double quality) override;

private:
    std::mutex lock_;  // guards what the calls record
};

}  // namespace halvex
