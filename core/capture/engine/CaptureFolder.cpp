/*
 * Owns one capture's segment folder on disk. The constructor creates it and throws if it cannot,
 * `ensureExists` recreates it when it has vanished, and the two removal methods delete only files
 * directly inside it whose names match the segment naming rules. Recreation and deletion never
 * throw; they report through a return value or the native log, so the capture can go on after a
 * failed cleanup.
 */
#include "core/capture/engine/CaptureFolder.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/capture/SegmentFileNames.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

constexpr const char* folderNotCreated = "Could not create the capture segment directory";
constexpr const char* evictedInitialization = "Evicted unreferenced initialization segment ";
constexpr const char* initializationNotEvicted = "Could not evict ";

}  // namespace

CaptureFolder::CaptureFolder(const std::filesystem::path& outputDirectory, const std::string& uuid)
    : path_(SegmentFileNames::captureFolder(outputDirectory, uuid)) {
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    // A path blocked by a non-directory can leave `error` empty, so the `is_directory` check
    // catches it and ENOTDIR is reported as the code.
    if (error || !std::filesystem::is_directory(path_)) {
        auto failure = PlatformError::posix(error ? error.value() : ENOTDIR, folderNotCreated);
        failure.withField("path", path_.string());
        throw failure;
    }
}

bool CaptureFolder::ensureExists() const {
    std::error_code missing;
    // False here means the folder was already present. Below, true comes back only when recreation
    // succeeded, so a failed recreation also returns false.
    if (std::filesystem::is_directory(path_, missing)) return false;
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    return !error;
}

void CaptureFolder::removeEvictedSegment(const SegmentRecord& record) const {
    const auto segment = std::filesystem::path(record.path).lexically_normal();
    // `lexically_normal` folds "sub/.." first. This leaves alone any file in another folder and
    // any non-media file, even one inside this folder.
    if (segment.parent_path() != path_ || !SegmentFileNames::isMediaSegmentPath(segment)) return;
    std::error_code ignored;
    std::filesystem::remove(segment, ignored);
}

void CaptureFolder::removeInitializationSegmentsExcept(const std::set<std::string>& inUse) const {
    std::error_code error;
    std::filesystem::directory_iterator entries(path_, error);
    if (error) return;
    // Matches are collected first and deleted after the loop, so the directory is not changed
    // while it is being iterated.
    std::vector<std::filesystem::path> orphans;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        if (!SegmentFileNames::isInitializationFileName(name) || inUse.count(name) || !entry.is_regular_file(error)) continue;
        orphans.push_back(entry.path());
    }
    for (const auto& orphan : orphans) {
        const auto name = orphan.filename().string();
        std::error_code removal;
        if (std::filesystem::remove(orphan, removal)) {
            halvexNativeLog(evictedInitialization + name + ".");
        } else if (removal) {
            halvexNativeLog(initializationNotEvicted + name + ": " + removal.message());
        }
    }
}

}  // namespace halvex
