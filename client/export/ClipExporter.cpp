/*
 * Exports one trade manifest as a single clip. It reads and relocates the manifest, plans the
 * clip, and checks that every planned file is a regular file on disk. Missing files either refuse
 * the export or, with allowGaps, lead to a new plan without them. The output path is then chosen,
 * the default clips folder is created when no path was given, and the plan goes to the remuxer
 * last. The result carries the manifest, the final plan, any skipped files, the output path and
 * what the remuxer wrote.
 */
#include "client/export/ClipExporter.h"

#include <filesystem>

#include "client/export/ClipOutput.h"

namespace halvex::client {

namespace fs = std::filesystem;

ClipExportResult ClipExporter::exportClip(const std::string& manifestPath, const ClipOutputRequest& output) const {
    const PathFacts facts = PathFacts::onDisk();
    ClipExportResult result;
    // The plan is built from the relocated manifest, which is given the manifest path and the
    // on-disk existence test.
    result.manifest = relocatedToManifest(readTradeManifest(manifestPath), manifestPath, facts.exists);
    result.plan = planClip(result.manifest);
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    const auto missing = missingFiles(result.plan, [](const std::string& path) {
        std::error_code error;
        return fs::is_regular_file(path, error);
    });
    if (!missing.empty() && output.allowGaps) {
        // The new plan leaves out exactly the missing files, and they are kept in the result so
        // the caller can report them.
        result.plan = planClipWithout(result.manifest, missing);
        result.skippedFiles = missing;
    } else if (!missing.empty()) {
        std::string list;
        for (const auto& path : missing) list += "\n  " + path;
        // The message names the session, counts the missing files with singular or plural wording,
        // and lists each path on its own indented line.
        throw ClipExportError("The trade \"" + result.manifest.sessionId + "\" cannot be exported: " +
                              std::to_string(missing.size()) + " of its files " +
                              (missing.size() == 1 ? "is missing; --allow-gaps exports around it:"
                                                   : "are missing; --allow-gaps exports around them:") +
                              list);
    }
    const fs::path clip = clipOutputPath(result.manifest, manifestPath, output.path, output.overwrite, facts);
    // Only the default location gets its folder created; a path given by the user must already
    // have its folder.
    if (!output.path) {
        std::error_code error;
        fs::create_directories(clip.parent_path(), error);
        if (error) {
            throw ClipExportError("Could not make the clips folder " + clip.parent_path().string() + ": " +
                                  error.message() + ".");
        }
    }
    result.outputPath = clip.string();
    // Remuxing happens only after every check above has passed, so a refused export writes
    // nothing.
    result.written = remuxer_->remux(result.plan, result.outputPath);
    return result;
}

}  // namespace halvex::client
