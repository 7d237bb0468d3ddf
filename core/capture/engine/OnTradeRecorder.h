#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvex {

// When on-trade recording writes: from the first mark for as long as any marked trade is open, and
// then until the latest end plus post-roll of the trades written for has been reached by the frames
// (or by the clock when frames stop); and which trades wait for that writer. Pure bookkeeping; the
// engine starts and finishes the writer. Used on the engine's queue only.
class OnTradeRecorder {
public:
    // A trade was marked: writing starts (or goes on) for it, and it stays open until it ends.
    void mark(const std::string& sessionId);
    // A trade ended with its media needed up to `stopAt`. True when writing may stop now: no trade
    // is open any more and `now` has reached the latest stop.
    bool end(const std::string& sessionId, double stopAt, double now);
    // A trade was released: it no longer keeps writing going. True when writing may stop now.
    bool release(const std::string& sessionId, double now);

    bool isWriting() const { return writing_; }
    // Whether writing has run past the last stop at `time` (a frame's time or the clock).
    bool isDue(double time) const;

    // Stops writing and hands over the trades the finishing writer serves: every trade written for
    // since the last finish that `awaitsMedia` still accepts; ascending, without repeats.
    std::vector<std::string> finish(const std::function<bool(const std::string&)>& awaitsMedia);

private:
    bool writing_ = false;
    std::set<std::string> open_;
    std::set<std::string> written_;
    std::map<std::string, double> stops_;  // ended trades written for, and where their media ends
};

}  // namespace halvex
