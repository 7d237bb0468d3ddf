#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvex {

// The names of everything a capture writes under its output directory, in one place:
// "segments/capture-<UUID>/" per capture, "init-%03d.mp4" initialization segments and
// "%03d-%06d.m4s" media segments, numbered by writer epoch and sequence.
namespace SegmentFileNames {

inline constexpr const char* segmentsFolder = "segments";
inline constexpr const char* mediaSegmentExtension = ".m4s";

// <outputDirectory>/segments/capture-<uuid>, absolute and normalised.
std::filesystem::path captureFolder(const std::filesystem::path& outputDirectory, const std::string& uuid);
std::string initializationFileName(std::int64_t epoch);
// A media segment's id: its file name without the extension.
std::string mediaSegmentId(std::int64_t epoch, std::int64_t sequence);
std::string mediaSegmentFileName(std::int64_t epoch, std::int64_t sequence);
bool isInitializationFileName(std::string_view name);
bool isMediaSegmentPath(const std::filesystem::path& path);

}  // namespace SegmentFileNames
}  // namespace halvex
