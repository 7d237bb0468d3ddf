/*
 * Maps session ids to manifest files and writes those files. manifestFileName derives a name from
 * the id alone; manifestURLLocked then makes that name unique within the store and fixes it for
 * the id. draft stamps each manifest with an increasing version under the lock. write compares
 * that version and the content with what it last wrote for the id before replacing the file
 * atomically. A missing manifests directory is created again, and the handler is called only after
 * the lock is released.
 */
#include "core/capture/ManifestStore.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/support/AtomicFile.h"
#include "core/support/JSONEncoding.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

constexpr const char* manifestsDirectoryName = "manifests";
constexpr const char* emptySessionFileStem = "trade";
constexpr const char* manifestExtension = ".json";
// Longer names are cut: the temporary file of an atomic write adds 8 bytes, and a file name may not
// exceed 255 bytes.
constexpr std::size_t maximumStemBytes = 100;

// Keeps "-", "_" and any code point in a Unicode letter, mark or number category. U8_NEXT gives a
// negative scalar for invalid UTF-8, which is refused here, so invalid input becomes "-".
bool keepsInFileName(UChar32 scalar) {
    if (scalar == '-' || scalar == '_') return true;
    if (scalar < 0) return false;
    return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// FNV-1a over the id's bytes, folded to 32 bits: the same on every machine and every run.
std::uint32_t stableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // XOR folds the high half into the low half, so all 64 bits affect the 32-bit value printed as
    // eight hex digits.
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

ManifestStore::ManifestStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::shared_ptr<ManifestStore> ManifestStore::create(const std::filesystem::path& outputDirectory) {
    std::error_code error;
    // Manifests carry absolute paths; a relative output directory is taken from the working directory.
    const auto directory = std::filesystem::absolute(outputDirectory, error) / manifestsDirectoryName;
    if (!error) std::filesystem::create_directories(directory, error);
    // The trailing !error keeps the error code that is_directory itself reported. not_a_directory
    // is set only when the check succeeded and found something other than a directory.
    if (!error && !std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        auto failure = PlatformError::posix(error.value(), "Could not create the manifests directory");
        failure.withField("path", directory.string());
        throw failure;
    }
    // The constructor is private, which make_shared cannot reach, so every store is built here
    // after the directory check.
    return std::shared_ptr<ManifestStore>(new ManifestStore(directory));
}

std::string ManifestStore::manifestFileName(const std::string& sessionId) {
    std::string name;
    bool changed = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sessionId.data());
    const auto length = static_cast<std::int32_t>(sessionId.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        // U8_NEXT moves offset past the next character, or past an invalid sequence with a
        // negative scalar, so size is that span in bytes.
        U8_NEXT(bytes, offset, length, scalar);
        const auto size = static_cast<std::size_t>(offset - start);
        // Cut at a whole character, so the name stays valid UTF-8.
        if (name.size() + size > maximumStemBytes) {
            // An id of 243 "x" keeps its first 100 bytes and is marked changed, which adds the
            // hash suffix. An id of exactly 100 bytes never reaches this branch.
            changed = true;
            break;
        }
        if (keepsInFileName(scalar)) {
            name.append(sessionId, static_cast<std::size_t>(start), size);
        } else {
            // A refused character becomes one "-" whatever its byte length, so "a", a four-byte
            // emoji, then "b" gives "a-b".
            name.push_back('-');
            changed = true;
        }
    }
    // Only an empty id ends here with no name, since every character adds either itself or a "-".
    if (name.empty()) {
        name = emptySessionFileStem;
        changed = true;
    }
    // The hash is taken of the original id, not of the sanitised name, so "a/b" and "a.b", which
    // both sanitise to "a-b", get different suffixes.
    if (changed) name += fmt::format("-{:08x}", stableHash(sessionId));
    return name + manifestExtension;
}

std::filesystem::path ManifestStore::manifestURLLocked(const std::string& sessionId) {
    // An id seen before gets its recorded name back, so a later collision never moves its file.
    if (const auto known = fileNames_.find(sessionId); known != fileNames_.end()) return directory_ / known->second;
    const std::string preferred = manifestFileName(sessionId);
    std::string name = preferred;
    // Counts up from 2 until a name is free, always building from the preferred stem, so the names
    // run "x.json", "x-2.json", "x-3.json".
    for (int suffix = 2; takenFileNames_.count(name); ++suffix) {
        const auto stem = preferred.substr(0, preferred.size() - std::string_view(manifestExtension).size());
        name = fmt::format("{}-{}{}", stem, suffix, manifestExtension);
    }
    // Both maps are only ever added to, so a name stays reserved for its id for the store's whole
    // lifetime.
    takenFileNames_.insert(name);
    fileNames_.emplace(sessionId, name);
    return directory_ / name;
}

std::filesystem::path ManifestStore::manifestURL(const std::string& sessionId) {
    std::lock_guard guard(lock_);
    return manifestURLLocked(sessionId);
}

ManifestDraft ManifestStore::draft(const TradeRetention& retention, const std::vector<SegmentRecord>& segments,
                                   double effectivePreRollSeconds, bool hasGaps) {
    std::lock_guard guard(lock_);
    ManifestDraft draft;
    TradeManifest& manifest = draft.manifest;
    manifest.sessionId = retention.sessionId;
    manifest.status = tradeManifestStatus(retention);
    manifest.occurredAt = retention.occurredAt;
    manifest.retainFrom = retention.retainFrom;
    manifest.exitOccurredAt = retention.exitOccurredAt;
    manifest.retainThrough = retention.retainThrough;
    // The file name is reserved here, under the same lock, so the path in the manifest is already
    // fixed when the draft is written.
    manifest.manifestPath = manifestURLLocked(retention.sessionId).string();
    manifest.segments = segments;
    manifest.effectivePreRollSeconds = effectivePreRollSeconds;
    manifest.hasGaps = hasGaps;
    // The counter is shared by all trades; write compares a draft's version only with the last
    // draft written for the same session.
    draft.version = ++drafted_;
    return draft;
}

bool ManifestStore::ensureDirectoryLocked() {
    std::error_code missing;
    // Returns true only when the directory was missing and creating it succeeded. It returns false
    // when the directory exists or when creation fails.
    if (std::filesystem::is_directory(directory_, missing)) return false;
    // Whatever was written before went with the directory.
    written_.clear();
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    return !error;
}

bool ManifestStore::ensureDirectory() {
    std::lock_guard guard(lock_);
    return ensureDirectoryLocked();
}

void ManifestStore::write(const ManifestDraft& draft) {
    bool recreated = false;
    std::function<void(const std::filesystem::path&)> handler;
    {
        std::lock_guard guard(lock_);
        // Checking the directory first empties written_ when the directory vanished, so the
        // same-content shortcut below cannot skip rewriting a lost file.
        if (ensureDirectoryLocked()) {
            recreated = true;
            handler = directoryRecreated_;
        }
        const auto last = written_.find(draft.manifest.sessionId);
        // An equal version also returns early, so writing the same draft twice does nothing the
        // second time.
        if (last != written_.end() && last->second.version >= draft.version) return;
        // Same content under a newer version only moves the recorded version forward; the file is
        // not touched, so changes made to it outside the store remain.
        if (last != written_.end() && last->second.manifest == draft.manifest) {
            last->second.version = draft.version;
        } else {
            // When encoding or the atomic write throws, written_ is not updated, so the next write
            // of this trade tries again.
            halvexWriteFileAtomically(draft.manifest.manifestPath, halvexEncodePretty(toJSON(draft.manifest)));
            written_[draft.manifest.sessionId] = draft;
        }
    }
    // The handler runs after the lock is released, so it may call back into the store without
    // deadlocking. It is not called when the write above threw.
    if (recreated && handler) handler(directory_);
}

TradeManifest ManifestStore::write(const TradeRetention& retention, const std::vector<SegmentRecord>& segments,
                                   double effectivePreRollSeconds, bool hasGaps) {
    // draft and write take the lock separately, so a newer draft of the same trade may be written
    // in between. The version check then drops this one, but the call still returns its own
    // manifest.
    auto drafted = draft(retention, segments, effectivePreRollSeconds, hasGaps);
    write(drafted);
    return std::move(drafted.manifest);
}

void ManifestStore::setDirectoryRecreatedHandler(std::function<void(const std::filesystem::path&)> handler) {
    std::lock_guard guard(lock_);
    directoryRecreated_ = std::move(handler);
}

}  // namespace halvex
