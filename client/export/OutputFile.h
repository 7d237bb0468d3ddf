#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace halvex::client {

// What the file system says about a path; the tests answer for it.
struct PathFacts {
    std::function<bool(const std::filesystem::path&)> exists;
    std::function<bool(const std::filesystem::path&)> isDirectory;

    // The real file system, errors read as "no".
    static PathFacts onDisk();
};

// Why a file the client would write is refused; `what()` is the text the user reads.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks a file halvexctl is about to write the way ffmpeg users expect: a name ending in one of
// `extensions` (lower case, with the dot) for `kind` ("MP4 files", "JPEG images"), not a folder,
// not an existing file unless `overwrite`, and in a folder that exists unless `folderMayBeMade`.
// Throws OutputFileError saying which rule refused and what to do instead.
void checkOutputFile(const std::filesystem::path& output, const std::vector<std::string>& extensions,
                     const std::string& kind, bool overwrite, bool folderMayBeMade, const PathFacts& facts);

}  // namespace halvex::client
