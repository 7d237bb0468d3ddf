/*
 * Coalesces manifest drafts per session and writes them on the writer's queue. submit keeps the
 * highest-version draft per session and queues a single drain task while none is pending.
 * writePending takes the whole batch under the lock, writes each draft outside it, and reports
 * only the first failure.
 */
#include "core/capture/engine/ManifestWriter.h"

#include <optional>

#include <fmt/format.h>

namespace halvex {
namespace {

constexpr const char* manifestNotWrittenText = "Could not write the trade manifest: {}";

}  // namespace

std::shared_ptr<ManifestWriter> ManifestWriter::create(std::shared_ptr<ManifestStore> store,
                                                       std::shared_ptr<TaskQueue> queue,
                                                       std::function<void(const std::string&)> onFailure) {
    return std::shared_ptr<ManifestWriter>(new ManifestWriter(std::move(store), std::move(queue), std::move(onFailure)));
}

void ManifestWriter::submit(ManifestDraft draft) {
    {
        std::lock_guard guard(lock_);
        auto& slot = pending_[draft.manifest.sessionId];
        // A draft replaces the waiting one only when its version is higher, so a draft that
        // arrives late and out of order cannot undo a newer one.
        if (draft.version > slot.version) slot = std::move(draft);
        // A drain task is already queued, and it will pick this draft up.
        if (scheduled_) return;
        scheduled_ = true;
    }
    std::weak_ptr<ManifestWriter> weakSelf = weak_from_this();
    // The task holds the writer weakly, so a queued drain neither keeps the writer alive nor runs
    // after it is gone.
    queue_->async([weakSelf] {
        if (const auto self = weakSelf.lock()) self->writePending();
    });
}

void ManifestWriter::writePending() {
    std::map<std::string, ManifestDraft> drafts;
    {
        std::lock_guard guard(lock_);
        // Swapping out the map lets submits made during the writes fill a fresh map and queue a
        // new drain.
        drafts.swap(pending_);
        scheduled_ = false;
    }
    // One report per batch: a full disk would otherwise raise one for every open trade.
    std::optional<std::string> firstFailure;
    for (const auto& [id, draft] : drafts) {
        try {
            store_->write(draft);
        } catch (const std::exception& error) {
            if (!firstFailure) firstFailure = error.what();
        }
    }
    if (firstFailure && onFailure_) onFailure_(fmt::format(manifestNotWrittenText, *firstFailure));
}

void ManifestWriter::waitUntilWritten() {
    queue_->sync([this] { writePending(); });
}

}  // namespace halvex
