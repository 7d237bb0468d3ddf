/*
 * Tracks trades in three collections: open (marked and not ended), written (marked since the last
 * finish) and stops (ended, with the time their media ends). Writing is due once nothing is open
 * and a time reaches the latest stop; finish hands over the written trades that are still wanted
 * and clears everything.
 */
#include "core/capture/engine/OnTradeRecorder.h"

#include <algorithm>

namespace halvex {

void OnTradeRecorder::mark(const std::string& sessionId) {
    open_.insert(sessionId);
    written_.insert(sessionId);
    // Marking a trade again cancels its pending stop.
    stops_.erase(sessionId);
    writing_ = true;
}

bool OnTradeRecorder::end(const std::string& sessionId, double stopAt, double now) {
    // A trade that was never marked, or has already been released, is ignored.
    if (!writing_ || !written_.count(sessionId)) return false;
    open_.erase(sessionId);
    stops_[sessionId] = stopAt;
    return isDue(now);
}

bool OnTradeRecorder::release(const std::string& sessionId, double now) {
    if (!writing_ || !written_.count(sessionId)) return false;
    open_.erase(sessionId);
    stops_.erase(sessionId);
    written_.erase(sessionId);
    // Released with nothing else to record: the writer has no trade left to serve.
    return open_.empty() && (stops_.empty() || isDue(now));
}

bool OnTradeRecorder::isDue(double time) const {
    if (!writing_ || !open_.empty() || stops_.empty()) return false;
    const auto latest = std::max_element(stops_.begin(), stops_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // The latest stop decides: with stops at 500 and 900, times before 900 are not due.
    return time >= latest->second;
}

std::vector<std::string> OnTradeRecorder::finish(const std::function<bool(const std::string&)>& awaitsMedia) {
    std::vector<std::string> ids;
    for (const auto& id : written_) {
        if (awaitsMedia(id)) ids.push_back(id);
    }
    writing_ = false;
    open_.clear();
    written_.clear();
    stops_.clear();
    return ids;
}

}  // namespace halvex
