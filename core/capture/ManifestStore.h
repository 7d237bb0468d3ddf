#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/capture/SegmentRecord.h"
#include "core/capture/TradeManifest.h"
#include "core/capture/TradeRetention.h"

namespace halvex {

// A manifest ready to be written, with the order in which it was drafted: a write never replaces a
// newer draft of the same trade's manifest with an older one.
struct ManifestDraft {
    TradeManifest manifest;
    std::uint64_t version = 0;

    bool operator==(const ManifestDraft&) const = default;
};

// Names and writes the trade manifests under <outputDirectory>/manifests/. Thread-safe: the engine
// drafts on its queue and writes there or from its manifest writer.
class ManifestStore {
public:
    // Creates <outputDirectory>/manifests/ with its intermediate directories. Throws PlatformError
    // ("POSIX" domain) when it cannot be created or is not a directory.
    static std::shared_ptr<ManifestStore> create(const std::filesystem::path& outputDirectory);

    const std::filesystem::path& directory() const { return directory_; }

    // The file name a session id's manifest prefers: an id made only of Unicode letters, marks,
    // numbers, "-" and "_", at most 100 bytes long, keeps its own name; any other id is sanitised
    // (every other character, and every invalid UTF-8 byte, becomes "-"; an empty id is "trade"),
    // cut to 100 bytes, and followed by "-" and eight hexadecimal digits of a stable hash of the
    // id, so that ids which sanitise alike ("a/b", "a.b") still get files of their own. ".json" is
    // appended.
    static std::string manifestFileName(const std::string& sessionId);

    // The manifest file of `sessionId` in this store: its preferred name, or, should another id of
    // this store already write to that name, the name with "-2", "-3", … before the extension.
    // Never changes for an id once given: two trades never share a file.
    std::filesystem::path manifestURL(const std::string& sessionId);

    // The manifest of a trade, without writing it, as the newest draft.
    ManifestDraft draft(const TradeRetention& retention, const std::vector<SegmentRecord>& segments,
                        double effectivePreRollSeconds, bool hasGaps);

    // Replaces the draft's file atomically (pretty-printed, keys sorted, "/" plain): a reader sees
    // the old or the new complete file, never a partial one. Does nothing when a newer draft of the
    // same trade was already written, or when the file already holds this content. Recreates the
    // manifests directory when it has disappeared (telling the handler). Throws JSONEncodingError
    // for a non-finite number and PlatformError when the file cannot be written; the previous file
    // is then untouched.
    void write(const ManifestDraft& draft);

    // Drafts and writes at once; returns the manifest written.
    TradeManifest write(const TradeRetention& retention, const std::vector<SegmentRecord>& segments,
                        double effectivePreRollSeconds, bool hasGaps);

    // Creates the manifests directory again when it has disappeared; true when it had to. Files
    // written before count as gone. No handler is told.
    bool ensureDirectory();

    // Called, on the writing thread, each time a write found the manifests directory gone and
    // created it again.
    void setDirectoryRecreatedHandler(std::function<void(const std::filesystem::path&)> handler);

private:
    explicit ManifestStore(std::filesystem::path directory);
    std::filesystem::path manifestURLLocked(const std::string& sessionId);
    bool ensureDirectoryLocked();

    const std::filesystem::path directory_;
    std::mutex lock_;
    std::map<std::string, std::string> fileNames_;  // session id -> file name
    std::set<std::string> takenFileNames_;
    std::uint64_t drafted_ = 0;
    std::map<std::string, ManifestDraft> written_;  // session id -> the draft its file holds
    std::function<void(const std::filesystem::path&)> directoryRecreated_;
};

}  // namespace halvex
