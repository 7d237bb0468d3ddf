#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/reading/TextRecognizer.h"

namespace halvex {

// A recogniser with scripted results, for tests and demos: each call takes the next scripted
// result (lines or a failure); when the script is empty it returns the default lines. Like a real
// recogniser it leaves out empty and short lines and hands the rest over in reading order.
class FakeTextRecognizer : public TextRecognizer {
public:
    struct Call {
        std::int64_t width = 0;
        std::int64_t height = 0;
        PixelFormat format = PixelFormat::rgba;
        TextRecognitionSettings settings;
    };

    void setDefaultLines(std::vector<RecognizedTextLine> lines);
    // Makes every prewarm() take `seconds` on the calling thread before it counts, then throw a
    // PlatformError with `failure` when one is given.
    void setPrewarm(double seconds, std::optional<std::string> failure = std::nullopt);
    void scriptLines(std::vector<RecognizedTextLine> lines);
    void scriptFailure(std::string description);

    std::vector<RecognizedTextLine> recognize(const ImageView& image, const TextRecognitionSettings& settings) override;
    void prewarm() override;

    std::vector<Call> calls() const;
    std::int64_t prewarmCount() const;

private:
    struct Scripted {
        std::vector<RecognizedTextLine> lines;
        std::optional<std::string> failure;
    };

    mutable std::mutex mutex_;
    std::vector<RecognizedTextLine> defaultLines_;
    std::deque<Scripted> script_;
    std::vector<Call> calls_;
    std::int64_t prewarmCount_ = 0;
    double prewarmSeconds_ = 0;
    std::optional<std::string> prewarmFailure_;
};

}  // namespace halvex
