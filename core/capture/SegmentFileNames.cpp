/*
 * Builds the names and paths of a capture's segment files: one folder per capture under the output
 * directory's segments folder, an initialization file per epoch, and media segments named by epoch
 * and sequence. The two predicates recognize these names again.
 */
#include "core/capture/SegmentFileNames.h"

#include <fmt/format.h>

namespace halvex::SegmentFileNames {
namespace {

constexpr std::string_view captureFolderPrefix = "capture-";
constexpr std::string_view initializationPrefix = "init-";
constexpr std::string_view initializationExtension = ".mp4";

}  // namespace

std::filesystem::path captureFolder(const std::filesystem::path& outputDirectory, const std::string& uuid) {
    // Made absolute and then normalized, so "." and ".." in the output directory are folded away.
    return (std::filesystem::absolute(outputDirectory) / segmentsFolder / fmt::format("{}{}", captureFolderPrefix, uuid))
        .lexically_normal();
}

std::string initializationFileName(std::int64_t epoch) {
    // Epoch 7 gives "init-007.mp4"; an epoch over 999 keeps all its digits.
    return fmt::format("{}{:03}{}", initializationPrefix, epoch, initializationExtension);
}

// Epoch 2, sequence 15 gives "002-000015".
std::string mediaSegmentId(std::int64_t epoch, std::int64_t sequence) { return fmt::format("{:03}-{:06}", epoch, sequence); }

std::string mediaSegmentFileName(std::int64_t epoch, std::int64_t sequence) {
    return mediaSegmentId(epoch, sequence) + mediaSegmentExtension;
}

bool isInitializationFileName(std::string_view name) {
    return name.starts_with(initializationPrefix) && name.ends_with(initializationExtension);
}

// Only the extension is checked.
bool isMediaSegmentPath(const std::filesystem::path& path) { return path.extension() == mediaSegmentExtension; }

}  // namespace halvex::SegmentFileNames
