/*
 * Checks a path the client is about to write against four rules in a fixed order (allowed
 * extension, not a folder, not an existing file unless overwriting, parent folder present unless
 * it may be made) and throws OutputFileError with advice at the first rule that fails. File-system
 * questions go through PathFacts, so tests can supply their own answers while onDisk asks
 * std::filesystem.
 */
#include "client/export/OutputFile.h"

#include <algorithm>
#include <cctype>

namespace halvex::client {

namespace fs = std::filesystem;

PathFacts PathFacts::onDisk() {
    return {[](const fs::path& path) {
                // The error_code overload does not throw; on any failure it returns false, so an
                // unreadable path reads as absent.
                std::error_code error;
                return fs::exists(path, error);
            },
            [](const fs::path& path) {
                std::error_code error;
                return fs::is_directory(path, error);
            }};
}

void checkOutputFile(const fs::path& output, const std::vector<std::string>& extensions, const std::string& kind,
                     bool overwrite, bool folderMayBeMade, const PathFacts& facts) {
    // extension() keeps the dot and is lowercased here, so "Clip.MP4" gives ".mp4" and matches
    // ".mp4"; a name with no extension gives "" and is refused unless "" is listed.
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
        std::string names;
        // For {".jpg", ".jpeg"} this builds ".jpg or .jpeg".
        for (const auto& allowed : extensions) names += (names.empty() ? "" : " or ") + allowed;
        throw OutputFileError("This writes " + kind + ": end the output's name in " + names + ", unlike " +
                              output.string() + ".");
    }
    // Tested before existence, so an existing folder gets the folder message rather than the
    // advice to add -y.
    if (facts.isDirectory(output)) throw OutputFileError(output.string() + " is a folder; name a file to write.");
    if (facts.exists(output) && !overwrite) {
        throw OutputFileError(output.string() + " already exists; add -y to overwrite it.");
    }
    if (!folderMayBeMade && !facts.isDirectory(output.parent_path())) {
        throw OutputFileError("The folder " + output.parent_path().string() +
                              " does not exist; make it first or choose another output file.");
    }
}

}  // namespace halvex::client
