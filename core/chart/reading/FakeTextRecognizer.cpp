/*
 * A scripted recogniser for tests. Each recognize call takes the next queued result, lines or a
 * failure, or the default lines once the queue is empty, and records the image size, format and
 * settings. Prewarm can be made slow or failing and counts its runs. One mutex guards all state,
 * and it is released before any sleep or throw.
 */
#include "core/chart/reading/FakeTextRecognizer.h"

#include <chrono>
#include <thread>
#include <utility>

#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {

void FakeTextRecognizer::setDefaultLines(std::vector<RecognizedTextLine> lines) {
    std::lock_guard lock(mutex_);
    defaultLines_ = std::move(lines);
}

void FakeTextRecognizer::scriptLines(std::vector<RecognizedTextLine> lines) {
    std::lock_guard lock(mutex_);
    script_.push_back({std::move(lines), std::nullopt});
}

void FakeTextRecognizer::scriptFailure(std::string description) {
    std::lock_guard lock(mutex_);
    script_.push_back({{}, std::move(description)});
}

std::vector<RecognizedTextLine> FakeTextRecognizer::recognize(const ImageView& image,
                                                              const TextRecognitionSettings& settings) {
    if (!image.isUsable()) throw HalvexNativeError::invalidPayload("Text recognition needs a non-empty image.");
    Scripted next;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({image.width, image.height, image.format, settings});
        // The default lines are copied, so they answer every call after the script runs out.
        if (script_.empty()) {
            next.lines = defaultLines_;
        } else {
            next = std::move(script_.front());
            script_.pop_front();
        }
    }
    // A scripted failure is taken off the queue, and the call recorded, before it throws with code
    // 1.
    if (next.failure) throw PlatformError("FakeTextRecognizer", 1, *next.failure);
    // The fake keeps the interface's promises, so callers see what a real engine would hand them:
    // no empty or short lines, and reading order whatever order the script gave.
    std::erase_if(next.lines, [&](const RecognizedTextLine& line) {
        // Lines with empty text or below settings.minimumTextHeight are dropped before sorting.
        return line.text.empty() || line.height < static_cast<double>(settings.minimumTextHeight);
    });
    // Larger y + height comes first, then smaller x. A line at y 0.5 with height 0.1 (key −0.6)
    // precedes one at y 0.2 (key −0.3), and the stable sort keeps script order for equal keys.
    const auto readingKey = [](const RecognizedTextLine& line) { return std::pair(-(line.y + line.height), line.x); };
    std::stable_sort(next.lines.begin(), next.lines.end(),
                     [&](const auto& a, const auto& b) { return readingKey(a) < readingKey(b); });
    return next.lines;
}

void FakeTextRecognizer::setPrewarm(double seconds, std::optional<std::string> failure) {
    std::lock_guard lock(mutex_);
    prewarmSeconds_ = seconds;
    prewarmFailure_ = std::move(failure);
}

void FakeTextRecognizer::prewarm() {
    double seconds = 0;
    {
        std::lock_guard lock(mutex_);
        seconds = prewarmSeconds_;
    }
    // Sleeps with the lock released, so other calls and the counters stay reachable meanwhile.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        // Counted after the wait, even when the run then fails with code 2.
        ++prewarmCount_;
        failure = prewarmFailure_;
    }
    if (failure) throw PlatformError("FakeTextRecognizer", 2, *failure);
}

std::vector<FakeTextRecognizer::Call> FakeTextRecognizer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::int64_t FakeTextRecognizer::prewarmCount() const {
    std::lock_guard lock(mutex_);
    return prewarmCount_;
}

}  // namespace halvex
