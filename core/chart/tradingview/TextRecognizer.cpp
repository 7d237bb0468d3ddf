/*
 * Maps recognition levels to and from their raw names, builds the recognition settings used for
 * chart labels, and implements a scripted fake recognizer. The fake answers each recognize call
 * with the next queued script entry (lines or a failure) and, once the queue is empty, with its
 * default lines; every call with a usable image is logged. All of its state sits behind one mutex,
 * held only while that state is read or changed, never while sleeping or throwing. Lines it
 * returns are filtered and ordered as the recognizer interface promises.
 */
#include "core/chart/tradingview/TextRecognizer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {

namespace {

// One table serves both directions, so a level listed here is both printed and parsed by the same
// name.
constexpr std::array<std::pair<TextRecognitionLevel, const char*>, 2> kLevelNames{{
    {TextRecognitionLevel::accurate, "accurate"},
    {TextRecognitionLevel::fast, "fast"},
}};

}  // namespace

std::string rawValue(TextRecognitionLevel level) {
    for (const auto& [value, name] : kLevelNames) {
        if (value == level) return name;
    }
    // A level missing from the table is printed under the accurate name.
    return "accurate";
}

std::optional<TextRecognitionLevel> parseTextRecognitionLevel(const std::string& text) {
    for (const auto& [value, name] : kLevelNames) {
        // Matching is exact and case-sensitive, so "Accurate" yields nullopt.
        if (text == name) return value;
    }
    return std::nullopt;
}

const std::vector<std::string>& chartLabelCustomWords() {
    // Built once on first call and returned by reference, so every caller shares the one list.
    static const std::vector<std::string> words{"USD", "EUR", "GBP", "ticks", "pips", "points"};
    return words;
}

// Six pixels as a share of the image height, clamped to [0.0005, 0.007]: height 600 gives 0.01,
// capped to 0.007; 2000 gives 0.003; 20000 gives 0.0003, raised to 0.0005. A height of zero or
// less takes the 0.007 ceiling.
float legibleTextHeight(std::int64_t imageHeight) {
    if (imageHeight <= 0) return 0.007f;
    return static_cast<float>(std::min(0.007, std::max(6.0 / static_cast<double>(imageHeight), 0.0005)));
}

TextRecognitionSettings TextRecognitionSettings::chartLabels(float minimumTextHeight) {
    // Only the custom words and minimum height are set; level, languages and the
    // language-correction flag keep the struct's defaults.
    TextRecognitionSettings settings;
    settings.customWords = chartLabelCustomWords();
    settings.minimumTextHeight = minimumTextHeight;
    return settings;
}

void FakeTextRecognizer::setDefaultLines(std::vector<RecognizedTextLine> lines) {
    std::lock_guard lock(mutex_);
    defaultLines_ = std::move(lines);
}

// Each scripted entry answers exactly one later recognize call, in the order queued; failure
// entries share the same queue.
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
    // Checked before the lock is taken, so a refused image is neither logged nor consumes a script
    // entry.
    if (!image.isUsable()) throw HalvexNativeError::invalidPayload("Text recognition needs a non-empty image.");
    Scripted next;
    {
        std::lock_guard lock(mutex_);
        // Every accepted call is logged, including one whose scripted entry turns out to be a
        // failure.
        calls_.push_back({image.width, image.height, image.format, settings});
        if (script_.empty()) {
            // With the script used up, each call gets its own copy of the default lines.
            next.lines = defaultLines_;
        } else {
            next = std::move(script_.front());
            script_.pop_front();
        }
    }
    // Thrown outside the lock, after the call was logged and its entry removed, so the next call
    // moves on to the following entry.
    if (next.failure) throw PlatformError("FakeTextRecognizer", 1, *next.failure);
    // The fake keeps the interface's promises, so callers see what a real engine would hand them:
    // no empty or short lines, and reading order whatever order the script gave.
    std::erase_if(next.lines, [&](const RecognizedTextLine& line) {
        // Lines exactly at the minimum height stay; only strictly shorter ones and empty texts are
        // dropped.
        return line.text.empty() || line.height < static_cast<double>(settings.minimumTextHeight);
    });
    // Greatest y + height first, then smaller x: y 0.5 with height 0.03 (key -0.53) comes before y
    // 0.2 with height 0.05 (key -0.25). The stable sort keeps script order among exact ties.
    const auto readingKey = [](const RecognizedTextLine& line) { return std::pair(-(line.y + line.height), line.x); };
    std::stable_sort(next.lines.begin(), next.lines.end(),
                     [&](const auto& a, const auto& b) { return readingKey(a) < readingKey(b); });
    return next.lines;
}

// Holds for every later prewarm until set again; a failure set here makes each of them throw.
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
    // The sleep runs without the lock, so recognize and the accessors are not blocked meanwhile.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        // The count rises before any failure is thrown, so failed prewarms are counted too.
        ++prewarmCount_;
        failure = prewarmFailure_;
    }
    if (failure) throw PlatformError("FakeTextRecognizer", 2, *failure);
}

std::vector<FakeTextRecognizer::Call> FakeTextRecognizer::calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, a snapshot that later calls leave unchanged.
    return calls_;
}

std::int64_t FakeTextRecognizer::prewarmCount() const {
    std::lock_guard lock(mutex_);
    return prewarmCount_;
}

}  // namespace halvex
