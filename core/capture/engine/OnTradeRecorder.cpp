#include "core/capture/engine/OnTradeRecorder.h"

namespace halvex {

void OnTradeRecorder::mark(const std::string& sessionId) {
    current_ = sessionId;
    written_.insert(sessionId);
    stopAt_.reset();
    writing_ = true;
}

bool OnTradeRecorder::end(const std::string& sessionId, double stopAt, double now) {
    if (!writing_ || current_ != sessionId) return false;
    stopAt_ = stopAt;
    return now >= stopAt;
}

std::vector<std::string> OnTradeRecorder::finish(const std::function<bool(const std::string&)>& awaitsMedia,
                                                 bool includeCurrent) {
    std::set<std::string> ids;
    for (const auto& id : written_) {
        if (awaitsMedia(id)) ids.insert(id);
    }
    if (includeCurrent && current_) ids.insert(*current_);
    writing_ = false;
    current_.reset();
    written_.clear();
    stopAt_.reset();
    return {ids.begin(), ids.end()};
}

}  // namespace halvex
