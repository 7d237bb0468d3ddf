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

TradeBook::TradeBook(double bufferSeconds, std::shared_ptr<ManifestStore> manifests, Emit emit)
    : index_(bufferSeconds), manifests_(std::move(manifests)), emit_(std::move(emit)) {}

TradeRetention TradeBook::mark(const std::string& sessionId, double occurredAt, double preRollSeconds) {
    return index_.markTrade(sessionId, occurredAt, preRollSeconds);
}

std::vector<std::string> TradeBook::end(const std::string& sessionId, double occurredAt, double postRollSeconds) {
    return index_.endTrade(sessionId, occurredAt, postRollSeconds);
}

bool TradeBook::release(const std::string& sessionId) { return index_.releaseTrade(sessionId); }

RollingAppendResult TradeBook::append(const SegmentRecord& record) { return index_.append(record); }

void TradeBook::deferUntilWriterDrains(const std::vector<std::string>& sessionIds) {
    index_.deferCompletionUntilWriterDrains(sessionIds);
}

bool TradeBook::awaitsMedia(const std::string& sessionId) const {
    return index_.trades.count(sessionId) > 0 && !index_.completionAnnounced(sessionId);
}

TradeManifest TradeBook::writeManifest(const std::string& sessionId) const {
    const auto trade = index_.trades.find(sessionId);
    if (trade == index_.trades.end()) throw HalvexNativeError::tradeNotFound(sessionId);
    return manifests_->write(trade->second, index_.segmentsFor(sessionId),
                             index_.effectivePreRoll(sessionId).value_or(0.0),
                             index_.hasGaps(sessionId, segmentGapToleranceSeconds));
}

void TradeBook::rollbackCompletion(const std::string& sessionId) { index_.rollbackCompletion(sessionId); }

void TradeBook::announce(const std::string& sessionId, const std::function<std::string(const std::string&)>& failure) {
    try {
        emit_(captureevent::TradeCompleted{writeManifest(sessionId)});
    } catch (...) {
        rollbackCompletion(sessionId);
        emit_(captureevent::Failure{failure(descriptionOf(std::current_exception()))});
    }
}

void TradeBook::segmentIndexed(const std::vector<std::string>& completedNow) {
    const auto manifestFailure = [](const std::string& detail) { return fmt::format(manifestNotWritten, detail); };
    for (const auto& id : index_.sessionIds()) {
        if (std::find(completedNow.begin(), completedNow.end(), id) != completedNow.end()) {
            announce(id, manifestFailure);
            continue;
        }
        try {
            writeManifest(id);
        } catch (...) {
            emit_(captureevent::Failure{manifestFailure(descriptionOf(std::current_exception()))});
        }
    }
    for (const auto& id : index_.pruneCompletedTrades(completedTradesKept)) {
        halvexNativeLog(fmt::format(prunedTrade, id));
    }
}

void TradeBook::writerDrained(const std::vector<std::string>& sessionIds) {
    for (const auto& id : std::set<std::string>(sessionIds.begin(), sessionIds.end())) {
        if (!index_.writerDidDrain(id)) continue;
        announce(id, [&id](const std::string& detail) { return fmt::format(tradeNotFinalized, id, detail); });
    }
}

void TradeBook::finalizeForStop(double lastMediaAt) {
    for (const auto& id : index_.finalizeUnfinishedTradesForStop(lastMediaAt)) {
        announce(id, [&id](const std::string& detail) { return fmt::format(tradeNotFinalizedWhileStopping, id, detail); });
    }
}

}  // namespace halvex
