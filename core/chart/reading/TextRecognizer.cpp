/*
 * Maps recognition levels to and from their raw names through one shared table, and builds the
 * chart readers' request settings and minimum text height.
 */
#include "core/chart/reading/TextRecognizer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {

namespace {

constexpr std::array<std::pair<TextRecognitionLevel, const char*>, 2> kLevelNames{{
    {TextRecognitionLevel::accurate, "accurate"},
    {TextRecognitionLevel::fast, "fast"},
}};

}  // namespace

std::string rawValue(TextRecognitionLevel level) {
    for (const auto& [value, name] : kLevelNames) {
        if (value == level) return name;
    }
    // Reached only for a value outside the table, which then reads as "accurate".
    return "accurate";
}

std::optional<TextRecognitionLevel> parseTextRecognitionLevel(const std::string& text) {
    for (const auto& [value, name] : kLevelNames) {
        if (text == name) return value;
    }
    return std::nullopt;
}

const std::vector<std::string>& chartLabelCustomWords() {
    static const std::vector<std::string> words{"USD", "EUR", "GBP", "ticks", "pips", "points"};
    return words;
}

float legibleTextHeight(std::int64_t imageHeight) {
    if (imageHeight <= 0) return 0.007f;
    // Six pixels as a fraction of the height, capped at 0.7 % and floored at 0.05 %. For example,
    // 1440 rows give 6/1440 ≈ 0.0042; 400 rows give 0.015, capped to 0.007; 20000 rows give
    // 0.0003, raised to 0.0005.
    return static_cast<float>(std::min(0.007, std::max(6.0 / static_cast<double>(imageHeight), 0.0005)));
}

TextRecognitionSettings TextRecognitionSettings::chartLabels(float minimumTextHeight) {
    TextRecognitionSettings settings;
    settings.customWords = chartLabelCustomWords();
    settings.minimumTextHeight = minimumTextHeight;
    return settings;
}

}  // namespace halvex
