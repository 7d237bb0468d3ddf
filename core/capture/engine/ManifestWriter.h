#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/capture/ManifestStore.h"
#include "core/support/TaskQueue.h"

namespace halvex {

// Writes the manifests that only refresh a trade's file (a new segment, a recreated folder) on a
// queue of their own, so the capture never waits for the disk. Drafts wait in one slot per trade:
// a newer draft replaces one not yet written, and the store skips content the file already holds,
// so a slow disk costs skipped intermediate versions, never frames. Thread-safe.
class ManifestWriter : public std::enable_shared_from_this<ManifestWriter> {
public:
    // `onFailure` gets "Could not write the trade manifest: …" (the first failure of a batch of
    // writes), on the writing queue.
    static std::shared_ptr<ManifestWriter> create(std::shared_ptr<ManifestStore> store, std::shared_ptr<TaskQueue> queue,
                                                  std::function<void(const std::string& message)> onFailure);

    // Queues the draft and returns at once.
    void submit(ManifestDraft draft);
    // Returns once every draft submitted before the call has been written or has failed. Must not be
    // called on the writing queue.
    void waitUntilWritten();

private:
    ManifestWriter(std::shared_ptr<ManifestStore> store, std::shared_ptr<TaskQueue> queue,
                   std::function<void(const std::string&)> onFailure)
        : store_(std::move(store)), queue_(std::move(queue)), onFailure_(std::move(onFailure)) {}
    void writePending();

    const std::shared_ptr<ManifestStore> store_;
    const std::shared_ptr<TaskQueue> queue_;
    const std::function<void(const std::string&)> onFailure_;
    std::mutex lock_;
    std::map<std::string, ManifestDraft> pending_;  // by session id
    bool scheduled_ = false;
};

}  // namespace halvex
