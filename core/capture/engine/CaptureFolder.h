#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "core/capture/SegmentRecord.h"

namespace halvex {

// The one folder a capture writes its segments to, "<output>/segments/capture-<UUID>", and the only
// place anything is ever deleted: media segments the rolling index evicted, and initialization
// segments nothing refers to any more. Used on the engine's queue only.
class CaptureFolder {
public:
    // Creates the folder with its parents. Throws PlatformError ("POSIX") when it cannot.
    CaptureFolder(const std::filesystem::path& outputDirectory, const std::string& uuid);

    const std::filesystem::path& path() const { return path_; }
    // Creates the folder again when it has disappeared; true when it had to.
    bool ensureExists() const;

    // Deletes an evicted media segment, but only when it is a ".m4s" file directly in this folder.
    void removeEvictedSegment(const SegmentRecord& record) const;
    // Deletes the "init-NNN.mp4" files of this folder whose names `inUse` does not hold, logging each.
    void removeInitializationSegmentsExcept(const std::set<std::string>& inUse) const;

private:
    std::filesystem::path path_;
};

}  // namespace halvex
