/*
 * Owns the rolling segment index of one capture's trades and writes each trade's manifest through
 * the ManifestStore. commit drafts from a changed copy of the index and adopts the copy only after
 * the write succeeds. Segment, drain and stop events pass completed trades to announce, which
 * writes at once and emits TradeCompleted. On failure announce rolls the completion back and emits
 * Failure. Trades that are not completing get their draft submitted to the ManifestWriter.
 */
#include "core/capture/engine/TradeBook.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/NativeLog.h"

namespace halvex {
namespace {

constexpr const char* manifestNotWritten = "Could not write the trade manifest: {}";
constexpr const char* tradeNotFinalized = "Could not finalize trade {}: {}";
constexpr const char* tradeNotFinalizedWhileStopping = "Could not finalize trade {} while stopping: {}";
constexpr const char* prunedTrade = "Released pinned segments for completed trade {}.";

// Gives what() for a std::exception. For a null or non-standard error it falls back to
// halvexDetailedError(nullptr).
std::string descriptionOf(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return halvexDetailedError(nullptr);
}

}  // namespace

TradeBook::TradeBook(double bufferSeconds, std::shared_ptr<ManifestStore> manifests,
                     std::shared_ptr<ManifestWriter> writer, Emit emit)
    : index_(bufferSeconds), manifests_(std::move(manifests)), writer_(std::move(writer)), emit_(std::move(emit)) {}

ManifestDraft TradeBook::draft(const RollingSegmentIndex& index, const std::string& sessionId) const {
    const auto trade = index.trades.find(sessionId);
    // An id missing from the given index throws tradeNotFound.
    if (trade == index.trades.end()) throw HalvexNativeError::tradeNotFound(sessionId);
    // A trade without an effective pre-roll is drafted with 0.0.
    return manifests_->draft(trade->second, index.segmentsFor(sessionId), index.effectivePreRoll(sessionId).value_or(0.0),
                             index.hasGaps(sessionId, segmentGapToleranceSeconds));
}

TradeManifest TradeBook::commit(RollingSegmentIndex changed, const std::string& sessionId) {
    // Drafting and writing both happen before the move, so if either throws, index_ stays as it
    // was.
    auto written = draft(changed, sessionId);
    manifests_->write(written);
    index_ = std::move(changed);
    return std::move(written.manifest);
}

bool TradeBook::forget(const std::string& sessionId) { return index_.releaseTrade(sessionId); }

RollingAppendResult TradeBook::append(const SegmentRecord& record) { return index_.append(record); }

void TradeBook::deferUntilWriterDrains(const std::vector<std::string>& sessionIds) {
    index_.deferCompletionUntilWriterDrains(sessionIds);
}

bool TradeBook::awaitsMedia(const std::string& sessionId) const {
    // False for unknown ids as well as for announced ones.
    return index_.trades.count(sessionId) > 0 && !index_.completionAnnounced(sessionId);
}

void TradeBook::announce(const std::string& sessionId, const std::function<std::string(const std::string&)>& failure) {
    try {
        auto completed = draft(index_, sessionId);
        manifests_->write(completed);
        // Emitted only after the write succeeded.
        emit_(captureevent::TradeCompleted{std::move(completed.manifest)});
    } catch (...) {
        // Rolled back before the failure is emitted, so the trade awaits media again. A test shows
        // a later segment then announcing it.
        index_.rollbackCompletion(sessionId);
        emit_(captureevent::Failure{failure(descriptionOf(std::current_exception()))});
    }
}

void TradeBook::segmentIndexed(const std::vector<std::string>& completedNow) {
    for (const auto& id : index_.sessionIds()) {
        if (std::find(completedNow.begin(), completedNow.end(), id) != completedNow.end()) {
            announce(id, [](const std::string& detail) { return fmt::format(manifestNotWritten, detail); });
        } else {
            // Refreshes go through the writer's queue, so their files update later.
            writer_->submit(draft(index_, id));
        }
    }
    // Pruning runs after this segment's announcements, so just-completed trades are written before
    // any can be released.
    for (const auto& id : index_.pruneCompletedTrades(completedTradesKept)) {
        halvexNativeLog(fmt::format(prunedTrade, id));
    }
}

void TradeBook::writerDrained(const std::vector<std::string>& sessionIds) {
    // The set drops duplicates and orders ids. {"b", "a", "b", "unknown"} announces a, then b,
    // each once, and skips the unknown id through writerDidDrain.
    for (const auto& id : std::set<std::string>(sessionIds.begin(), sessionIds.end())) {
        if (!index_.writerDidDrain(id)) continue;
        announce(id, [&id](const std::string& detail) { return fmt::format(tradeNotFinalized, id, detail); });
    }
}

void TradeBook::finalizeForStop(double lastMediaAt) {
    // Each trade that the index closes at lastMediaAt is announced, with the id in any failure
    // message.
    for (const auto& id : index_.finalizeUnfinishedTradesForStop(lastMediaAt)) {
        announce(id, [&id](const std::string& detail) { return fmt::format(tradeNotFinalizedWhileStopping, id, detail); });
    }
}

void TradeBook::refreshAll() {
    for (const auto& id : index_.sessionIds()) writer_->submit(draft(index_, id));
}

}  // namespace halvex
