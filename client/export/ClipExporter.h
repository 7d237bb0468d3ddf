#pragma once

#include <memory>
#include <optional>
#include <string>

#include "client/export/ClipPlan.h"
#include "client/export/ClipRemuxer.h"

namespace halvex::client {

// What `export` reports.
struct ClipExportResult {
    TradeManifest manifest;
    ClipPlan plan;
    ClipRemuxResult written;
    std::string outputPath;
    // Files the manifest lists that were not on disk and that the clip plays around.
    std::vector<std::string> skippedFiles;
};

// Where the clip goes: a file the user named, or the recording's clips folder; an existing file is
// only replaced when asked.
struct ClipOutputRequest {
    std::optional<std::string> path;
    bool overwrite = false;
    // Segments missing from disk are skipped (and listed in the result) rather than refused.
    bool allowGaps = false;
};

// Turns a manifest file into a clip: decode, find the segments (also in a moved recording folder),
// plan, check that every file is on disk and that the output may be written, remux.
class ClipExporter {
public:
    explicit ClipExporter(std::shared_ptr<ClipRemuxer> remuxer) : remuxer_(std::move(remuxer)) {}

    // Throws ClipExportError: the manifest unreadable, not JSON or not a manifest; nothing to
    // export; files missing (all of them named) unless gaps are allowed; an output refused (see clipOutputPath); or the
    // remuxer's failure. Nothing is written before every check has passed.
    ClipExportResult exportClip(const std::string& manifestPath, const ClipOutputRequest& output) const;

private:
    std::shared_ptr<ClipRemuxer> remuxer_;
};

}  // namespace halvex::client
