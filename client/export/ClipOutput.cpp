/*
 * Decides where a clip is written and finds the segments of a recording folder that has moved.
 * clipOutputPath makes every path absolute and normalized, and refuses an output that matches any
 * file the export reads. It then passes the name, extension, overwrite and folder checks to
 * checkOutputFile, and rethrows any refusal as ClipExportError so callers catch one type.
 * relocatedToManifest keeps paths that still exist, and remaps only those under the recorded
 * folder onto the folder the manifest is in now. Filesystem questions arrive through `exists` and
 * `facts`, so both functions run without touching disk.
 */
#include "client/export/ClipOutput.h"


namespace halvex::client {
namespace {

namespace fs = std::filesystem;

// The recording folder a manifest belongs to: the parent of its manifests folder.
fs::path recordingFolder(const fs::path& manifestFile) { return manifestFile.parent_path().parent_path(); }

// weakly_canonical resolves `..` and links for the parts that exist and accepts a tail that does
// not exist yet, which the output usually does not; /rec/segments/../manifests/T1.json equals
// /rec/manifests/T1.json.
bool samePath(const fs::path& a, const fs::path& b) {
    return fs::weakly_canonical(a).lexically_normal() == fs::weakly_canonical(b).lexically_normal();
}

}  // namespace

fs::path clipOutputPath(const TradeManifest& manifest, const std::string& manifestPath,
                        const std::optional<std::string>& requested, bool overwrite, const PathFacts& facts) {
    // Made absolute against the current directory, so recordingFolder yields a real folder even
    // for a relative path such as manifests/T1.json.
    const fs::path manifestFile = fs::absolute(manifestPath).lexically_normal();
    fs::path output;
    bool defaultFolder = false;
    if (requested) {
        output = fs::absolute(*requested).lexically_normal();
    } else {
        // Session T1 with its manifest at /rec/manifests/T1.json gives /rec/clips/T1.mp4;
        // defaultFolder tells checkOutputFile that this folder was chosen, not named by the user.
        output = recordingFolder(manifestFile) / "clips" / (manifest.sessionId + ".mp4");
        defaultFolder = true;
    }
    // The remux reads both the media segment and its initialization segment, so an output equal to
    // either would destroy an input; this check runs even when overwrite is set.
    std::vector<fs::path> inputs{manifestFile};
    for (const auto& segment : manifest.segments) {
        inputs.emplace_back(segment.path);
        inputs.emplace_back(segment.initializationPath);
    }
    for (const auto& input : inputs) {
        if (samePath(output, input)) {
            throw ClipExportError("Will not write the clip over " + input.string() +
                                  ", which the export reads; choose another output file.");
        }
    }
    try {
        checkOutputFile(output, {".mp4", ".m4v"}, "MP4 files", overwrite, defaultFolder, facts);
    } catch (const OutputFileError& refused) {
        throw ClipExportError(refused.what());
    }
    return output;
}

TradeManifest relocatedToManifest(const TradeManifest& manifest, const std::string& manifestPath,
                                  const std::function<bool(const fs::path&)>& exists) {
    // Without a recorded manifest path there is no old folder to map from, so the manifest is
    // returned unchanged.
    if (manifest.manifestPath.empty()) return manifest;
    const fs::path recordedFolder = recordingFolder(fs::path(manifest.manifestPath).lexically_normal());
    const fs::path currentFolder = recordingFolder(fs::absolute(manifestPath).lexically_normal());
    const auto relocated = [&](const std::string& recorded) -> std::string {
        // A path that still exists is kept, so an unmoved recording only costs one exists call per
        // path.
        if (recorded.empty() || exists(recorded)) return recorded;
        const fs::path relative = fs::path(recorded).lexically_normal().lexically_relative(recordedFolder);
        // Keeps a path outside the recorded folder (relative starts with ..) or unrelated to it
        // (an empty result), so only files that moved with the folder are looked for elsewhere.
        if (relative.empty() || *relative.begin() == "..") return recorded;
        // /rec/segments/init-001.mp4 recorded under /rec, with the manifest now under /moved/rec,
        // becomes /moved/rec/segments/init-001.mp4.
        const fs::path moved = currentFolder / relative;
        return exists(moved) ? moved.string() : recorded;
    };
    TradeManifest found = manifest;
    for (auto& segment : found.segments) {
        segment.path = relocated(segment.path);
        segment.initializationPath = relocated(segment.initializationPath);
    }
    return found;
}

}  // namespace halvex::client
