/*
 * Keeps the bookkeeping of a rolling recording in memory: a vector of finished segments sorted by
 * start then id, and a map of trade retention windows keyed by session id. append inserts a
 * segment and evicts segments that end before the new segment's end minus bufferSeconds, unless
 * some trade window overlaps them. It then announces the ended trades whose retainThrough that end
 * reaches. markTrade must come before endTrade, which throws for an unknown id. The
 * completionEmitted flag and the deferral set decide which completions are reported, so each is
 * announced once until rollbackCompletion or deferCompletionUntilWriterDrains clears it.
 */
#include "core/capture/RollingSegmentIndex.h"

#include <algorithm>
#include <cmath>

#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

// A roll that is negative or not a number adds nothing; an infinite one would make the window
// impossible to encode in the manifest and the trade impossible to complete.
double usableRoll(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

// Messages for the invalidPayload errors that markTrade and endTrade throw before they change
// anything.
constexpr const char* markOutOfRange = "occurredAt minus preRollSeconds is out of range.";
constexpr const char* endOutOfRange = "occurredAt plus postRollSeconds is out of range.";
constexpr const char* endBeforeMark = "A trade cannot end before it was marked.";

// Strict ordering of the segment vector: startedAt first, id breaking ties, so two segments
// starting at 0 sort as 001-000001 before 001-000002 whatever order they arrive in.
bool segmentOrder(const SegmentRecord& a, const SegmentRecord& b) {
    if (a.startedAt != b.startedAt) return a.startedAt < b.startedAt;
    return a.id < b.id;
}

}  // namespace

// The comparison is false for NaN as well as for values below 1, so both fall back to 1.
RollingSegmentIndex::RollingSegmentIndex(double bufferSeconds_)
    : bufferSeconds(bufferSeconds_ >= 1 ? bufferSeconds_ : 1.0) {}

// An open trade is one without retainThrough; map iteration yields the ids in ascending order.
std::vector<std::string> RollingSegmentIndex::activeSessionIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, trade] : trades) {
        if (!trade.retainThrough) ids.push_back(id);
    }
    return ids;
}

// Includes trades whose announcement was cleared by a deferral or a rollback, since both reset
// completionEmitted.
std::vector<std::string> RollingSegmentIndex::pendingPostRollSessionIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, trade] : trades) {
        if (trade.retainThrough && !trade.completionEmitted) ids.push_back(id);
    }
    return ids;
}

// Sums durationSeconds over every kept segment, pinned ones included.
double RollingSegmentIndex::retainedSeconds() const {
    double total = 0;
    for (const auto& segment : segments) total += segment.durationSeconds;
    return total;
}

// The last segment in start order, so a late-arriving segment with an earlier start leaves this
// value unchanged.
std::optional<double> RollingSegmentIndex::latestSegmentEnd() const {
    if (segments.empty()) return std::nullopt;
    return segments.back().endedAt;
}

// Every trade pins, whether open, ended or announced; per the tests an overlap includes touching
// bounds, and an open trade pins every segment ending at or after retainFrom.
bool RollingSegmentIndex::isPinned(const SegmentRecord& segment) const {
    return std::any_of(trades.begin(), trades.end(), [&](const auto& entry) {
        return segment.overlaps(entry.second.retainFrom, entry.second.retainThrough);
    });
}

// Reports each ended trade at most once, because completionEmitted is set here; open and deferred
// trades are skipped. A reference of 970 completes a window through 970 but 969.9 does not; with
// no reference (no segments) nothing completes.
std::vector<std::string> RollingSegmentIndex::newlyCompletedSessionIds(std::optional<double> referenceTime) {
    std::vector<std::string> completed;
    if (!referenceTime) return completed;
    for (auto& [id, trade] : trades) {
        if (trade.completionEmitted || writerDrainDeferredSessionIds.count(id) > 0 || !trade.retainThrough) continue;
        if (*referenceTime < *trade.retainThrough) continue;
        trade.completionEmitted = true;
        completed.push_back(id);
    }
    return completed;
}

RollingAppendResult RollingSegmentIndex::append(const SegmentRecord& record) {
    // The list is sorted but for the new record, so inserting at its place is the re-sort.
    segments.insert(std::upper_bound(segments.begin(), segments.end(), record, segmentOrder), record);

    // Measured from the appended record's end, not the latest end in the index: a late segment
    // ending at 5 under a 10 s buffer gives an edge of -5 and evicts nothing.
    const double newestEnd = record.endedAt;
    // Example: buffer 180 and a new end of 1000 give 820; a segment ending at 819.9 goes, one
    // ending exactly at 820 stays.
    const double oldestKeptEnd = newestEnd - bufferSeconds;
    RollingAppendResult result;
    std::vector<SegmentRecord> kept;
    kept.reserve(segments.size());
    // Each segment is moved into one of two vectors and the old vector is replaced afterwards, so
    // evicted records come out in index order.
    for (auto& segment : segments) {
        if (segment.endedAt < oldestKeptEnd && !isPinned(segment)) {
            result.evicted.push_back(std::move(segment));
        } else {
            kept.push_back(std::move(segment));
        }
    }
    segments = std::move(kept);
    // Uses the appended end again, so a late arrival completes only the trades whose retainThrough
    // its own end reaches.
    result.completedSessionIds = newlyCompletedSessionIds(newestEnd);
    return result;
}

TradeRetention RollingSegmentIndex::markTrade(const std::string& sessionId, double occurredAt, double preRollSeconds) {
    // Checked before the map is touched, so a throw leaves the index unchanged; a finite
    // occurredAt minus a huge finite pre-roll can still overflow to minus infinity.
    const double candidateStart = occurredAt - usableRoll(preRollSeconds);
    if (!std::isfinite(occurredAt) || !std::isfinite(candidateStart)) {
        throw HalvexNativeError::invalidPayload(markOutOfRange);
    }
    const auto found = trades.find(sessionId);
    // A new trade records its first mark time and leaves retainThrough absent, which makes it
    // open.
    if (found == trades.end()) {
        TradeRetention retention;
        retention.sessionId = sessionId;
        retention.occurredAt = occurredAt;
        retention.retainFrom = candidateStart;
        return trades.emplace(sessionId, retention).first->second;
    }
    // A known id only moves retainFrom earlier: marks of 900 with 60 and then 800 with 10 give 840
    // and then 790. occurredAt and any end stay as they were.
    found->second.retainFrom = std::min(candidateStart, found->second.retainFrom);
    return found->second;
}

std::vector<std::string> RollingSegmentIndex::endTrade(const std::string& sessionId, double occurredAt,
                                                       double postRollSeconds) {
    const auto found = trades.find(sessionId);
    // The id is looked up before the times are checked, so an unknown id throws tradeNotFound even
    // when the arguments are not finite.
    if (found == trades.end()) throw HalvexNativeError::tradeNotFound(sessionId);
    const double through = occurredAt + usableRoll(postRollSeconds);
    if (!std::isfinite(occurredAt) || !std::isfinite(through)) throw HalvexNativeError::invalidPayload(endOutOfRange);
    // An end equal to the mark is allowed. All checks come before the writes below, so a throw
    // changes nothing.
    if (occurredAt < found->second.occurredAt) throw HalvexNativeError::invalidPayload(endBeforeMark);
    found->second.exitOccurredAt = occurredAt;
    found->second.retainThrough = through;
    // With no segments latestSegmentEnd is absent and nothing completes here; a later append does
    // it.
    return newlyCompletedSessionIds(latestSegmentEnd());
}

bool RollingSegmentIndex::closeTrade(const std::string& sessionId, double lastMediaAt) {
    const auto found = trades.find(sessionId);
    if (found == trades.end() || found->second.completionEmitted) return false;
    TradeRetention& trade = found->second;
    // Only an open trade gets a new end; an ended trade keeps its retainThrough even when the
    // recorded media never reached it.
    if (!trade.retainThrough) {
        // latestSegmentEnd takes precedence; lastMediaAt is used only without segments, and 0
        // replaces it when it is not finite. Example: segments ending at 110 and a mark at 115
        // give max(110, 115) = 115.
        const double recordedEnd = latestSegmentEnd().value_or(std::isfinite(lastMediaAt) ? lastMediaAt : 0.0);
        const double end = std::max(recordedEnd, trade.occurredAt);
        trade.exitOccurredAt = end;
        trade.retainThrough = end;
    }
    // Completion is forced whatever the recorded end, and any deferral is dropped, so
    // writerDidDrain returns false afterwards.
    trade.completionEmitted = true;
    writerDrainDeferredSessionIds.erase(sessionId);
    return true;
}

bool RollingSegmentIndex::releaseTrade(const std::string& sessionId) {
    writerDrainDeferredSessionIds.erase(sessionId);
    return trades.erase(sessionId) > 0;
}

std::vector<std::string> RollingSegmentIndex::deferCompletionUntilWriterDrains(const std::vector<std::string>& sessionIds) {
    // The set removes duplicates and sorts, and unknown ids are skipped, so {u, missing, t, t}
    // parks and returns {t, u}.
    const std::set<std::string> ordered(sessionIds.begin(), sessionIds.end());
    std::vector<std::string> deferred;
    for (const auto& id : ordered) {
        const auto found = trades.find(id);
        if (found == trades.end()) continue;
        writerDrainDeferredSessionIds.insert(id);
        // Clearing the flag puts an announced trade back into pendingPostRollSessionIds;
        // newlyCompletedSessionIds skips it until the drain.
        found->second.completionEmitted = false;
        deferred.push_back(id);
    }
    return deferred;
}

bool RollingSegmentIndex::writerDidDrain(const std::string& sessionId) {
    // The deferral is removed first, even for a trade that is still open; such a trade then
    // completes through a later append or endTrade.
    if (writerDrainDeferredSessionIds.erase(sessionId) == 0) return false;
    const auto found = trades.find(sessionId);
    if (found == trades.end() || !found->second.retainThrough || found->second.completionEmitted) return false;
    found->second.completionEmitted = true;
    return true;
}

// operator[] replaces the whole record; the deferral set is left as it is.
void RollingSegmentIndex::setRetention(const TradeRetention& retention) { trades[retention.sessionId] = retention; }

std::vector<std::string> RollingSegmentIndex::pruneCompletedTrades(std::size_t keepAtMost) {
    std::vector<const TradeRetention*> completed;
    for (const auto& [id, trade] : trades) {
        // Only trades that are ended and announced count; open and pending ones are never pruned.
        if (trade.completionEmitted && trade.retainThrough) completed.push_back(&trade);
    }
    if (completed.size() <= keepAtMost) return {};
    // Stable over map order, so equal retainThrough values drop in ascending id order: x before y
    // at 203.
    std::stable_sort(completed.begin(), completed.end(),
                     [](const TradeRetention* a, const TradeRetention* b) { return *a->retainThrough < *b->retainThrough; });
    // Ids are copied before erasing because erasing a map entry invalidates the pointer to it.
    // Example: 13 completed trades with keepAtMost 12 remove the first one.
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < completed.size() - keepAtMost; ++i) removed.push_back(completed[i]->sessionId);
    for (const auto& id : removed) {
        trades.erase(id);
        writerDrainDeferredSessionIds.erase(id);
    }
    return removed;
}

std::vector<SegmentRecord> RollingSegmentIndex::segmentsFor(const std::string& sessionId) const {
    const auto found = trades.find(sessionId);
    if (found == trades.end()) return {};
    // Keeps index order; an open trade's window has no upper bound.
    std::vector<SegmentRecord> result;
    for (const auto& segment : segments) {
        if (segment.overlaps(found->second.retainFrom, found->second.retainThrough)) result.push_back(segment);
    }
    return result;
}

std::optional<double> RollingSegmentIndex::effectivePreRoll(const std::string& sessionId) const {
    const auto found = trades.find(sessionId);
    if (found == trades.end()) return std::nullopt;
    const auto tradeSegments = segmentsFor(sessionId);
    // No overlapping media means no pre-roll on disk.
    if (tradeSegments.empty()) return 0.0;
    double earliestStart = tradeSegments.front().startedAt;
    for (const auto& segment : tradeSegments) earliestStart = std::min(earliestStart, segment.startedAt);
    // Bounded by both the requested window and the oldest overlapping media: a mark at 900 with
    // retainFrom 840 and media from 870 gives 30, media from 800 gives 60, and media only from 910
    // gives -10, clamped to 0.
    const double covered = found->second.occurredAt - std::max(found->second.retainFrom, earliestStart);
    return covered > 0 ? covered : 0.0;
}

bool RollingSegmentIndex::hasGaps(const std::string& sessionId, double toleranceSeconds) const {
    auto tradeSegments = segmentsFor(sessionId);
    // Zero or one segment cannot leave a hole between segments; this covers an unknown id too.
    if (tradeSegments.size() < 2) return false;
    std::stable_sort(tradeSegments.begin(), tradeSegments.end(),
                     [](const SegmentRecord& a, const SegmentRecord& b) { return a.startedAt < b.startedAt; });
    // Measured from the furthest end so far: a segment lying inside an earlier, longer one (two
    // writers overlapping after a recycle) does not open a hole that the longer one covers.
    double coveredUntil = tradeSegments.front().endedAt;
    for (std::size_t i = 1; i < tradeSegments.size(); ++i) {
        // Strictly greater: a start 0.25 s after the covered end is not a gap with a 0.25
        // tolerance.
        if (tradeSegments[i].startedAt - coveredUntil > toleranceSeconds) return true;
        coveredUntil = std::max(coveredUntil, tradeSegments[i].endedAt);
    }
    return false;
}

std::vector<std::string> RollingSegmentIndex::finalizeUnfinishedTradesForStop(double lastMediaAt) {
    std::vector<std::string> completed;
    // Iterates over a copy of the ids; closeTrade returns false for trades already announced, so
    // those stay out of the result.
    for (const auto& id : sessionIds()) {
        if (closeTrade(id, lastMediaAt)) completed.push_back(id);
    }
    return completed;
}

std::vector<std::string> RollingSegmentIndex::sessionIds() const {
    std::vector<std::string> ids;
    ids.reserve(trades.size());
    for (const auto& [id, trade] : trades) ids.push_back(id);
    return ids;
}

bool RollingSegmentIndex::completionAnnounced(const std::string& sessionId) const {
    const auto trade = trades.find(sessionId);
    return trade != trades.end() && trade->second.completionEmitted;
}

void RollingSegmentIndex::rollbackCompletion(const std::string& sessionId) {
    if (const auto trade = trades.find(sessionId); trade != trades.end()) trade->second.completionEmitted = false;
}

}  // namespace halvex
