#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvex {

// When on-trade recording writes: from a mark until the marked trade's end plus post-roll has been
// reached by the frames (or by the clock when frames stop), and which trades wait for that writer.
// Pure bookkeeping; the engine starts and finishes the writer. Used on the engine's queue only.
class OnTradeRecorder {
public:
    // A trade was marked: writing starts (or goes on) for it, and a pending stop is called off.
    void mark(const std::string& sessionId);
    // A trade ended with its media needed up to `stopAt`. Only the trade marked last decides when
    // writing stops; true when `now` has already reached the stop.
    bool end(const std::string& sessionId, double stopAt, double now);

    bool isWriting() const { return writing_; }
    // Whether writing has run past the stop at `time` (a frame's time or the clock).
    bool isDue(double time) const { return writing_ && stopAt_ && time >= *stopAt_; }

    // Stops writing and hands over the trades the finishing writer serves: every trade written
    // since the last finish that `awaitsMedia` still accepts, plus the trade marked last unless
    // `includeCurrent` is false; ascending, without repeats.
    std::vector<std::string> finish(const std::function<bool(const std::string&)>& awaitsMedia, bool includeCurrent = true);

private:
    bool writing_ = false;
    std::optional<std::string> current_;
    std::set<std::string> written_;
    std::optional<double> stopAt_;
};

}  // namespace halvex
