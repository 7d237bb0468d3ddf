#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "client/export/ClipPlan.h"
#include "client/export/OutputFile.h"

namespace halvex::client {

// Where a clip goes, decided before anything is written, as ffmpeg users expect: the requested
// file, or without one clips/<trade>.mp4 beside the recording's manifests folder (that folder is
// made when missing). An MP4 name (.mp4 or .m4v), never one of the export's own inputs (the
// manifest or a segment), never an existing file unless `overwrite`, and never in a folder that
// does not exist. Throws ClipExportError saying which rule refused and what to do instead.
std::filesystem::path clipOutputPath(const TradeManifest& manifest, const std::string& manifestPath,
                                     const std::optional<std::string>& requested, bool overwrite,
                                     const PathFacts& facts);

// The segments of `manifest` found where they are: at their recorded paths, or, for a recording
// folder that was moved or copied, at the same place relative to the folder the manifest is in
// now. Paths that are found nowhere are kept as recorded, so they are reported as missing.
TradeManifest relocatedToManifest(const TradeManifest& manifest, const std::string& manifestPath,
                                  const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace halvex::client
