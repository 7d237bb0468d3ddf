#include "core/chart/platforms/tradingview/TradingViewBadgeDigits.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex::tradingview {

namespace {

// One to four digits, or groups of three, with an optional one- or two-digit decimal part: a
// position size, never a price or an amount.
const TextPattern& badgeQuantityExpression() {
    static const TextPattern pattern(R"re(^(?:[0-9]{1,4}|[0-9]{1,3}(?:[.,][0-9]{3})+)(?:[.,][0-9]{1,2})?$)re");
    return pattern;
}

// Badge digits are short and centred; the unit words would only tempt the recogniser into words.
TextRecognitionSettings badgeDigitSettings() {
    TextRecognitionSettings settings;
    settings.level = TextRecognitionLevel::accurate;
    settings.languages = {"en-US"};
    settings.customWords = {};
    settings.minimumTextHeight = 0.02f;
    settings.usesLanguageCorrection = false;
    return settings;
}

// The crop in grey with the badge's fill taken out: inside the badge a pixel becomes its darkest
// channel, brightened, so the fill goes dark while its white digits stay bright, which the plain
// luminance of a light-blue or red fill would not give.
GreyImage withBadgeColourSuppressed(GreyImage grey, const PixelFrame& frame, const PixelRect& crop,
                                    const PixelRect& badge) {
    for (std::int64_t y = std::max(badge.minY, crop.minY); y < std::min(badge.maxY, crop.maxY); ++y) {
        for (std::int64_t x = std::max(badge.minX, crop.minX); x < std::min(badge.maxX, crop.maxX); ++x) {
            const PixelFrame::RGB rgb = frame.color(x, y).value_or(PixelFrame::RGB{});
            const double value = std::min(1.0, 1.35 * std::min({rgb.red, rgb.green, rgb.blue}));
            grey.row(y - crop.minY)[x - crop.minX] =
                static_cast<std::uint8_t>(std::clamp(std::round(value * 255.0), 0.0, 255.0));
        }
    }
    return grey;
}

bool withinMagnifiedBounds(double size) { return size >= 8 && size <= 6000; }

}  // namespace

std::optional<double> recognizeBadgeQuantity(const PixelFrame& frame, const PixelRect& badge, const PixelRect& text,
                                             const ChartRecognitionTools& tools) {
    if (badge.width() <= 1 || badge.height() <= 1) return std::nullopt;
    const std::int64_t padding = std::max(text.height(), badge.height());
    const PixelRect crop{std::max<std::int64_t>(0, std::min(text.minX, badge.minX) - padding),
                         std::max<std::int64_t>(0, std::min(text.minY, badge.minY) - padding),
                         std::min(frame.width, std::max(text.maxX, badge.maxX) + padding),
                         std::min(frame.height, std::max(text.maxY, badge.maxY) + padding)};
    if (crop.width() <= 3 || crop.height() <= 3) return std::nullopt;

    const auto cropWidth = static_cast<double>(crop.width());
    const auto cropHeight = static_cast<double>(crop.height());
    const double badgeMinXFraction = static_cast<double>(badge.minX - crop.minX) / cropWidth;
    const double badgeMaxXFraction = static_cast<double>(badge.maxX - crop.minX) / cropWidth;

    // Two grey versions serve all six attempts; each is made when first needed.
    std::optional<GreyImage> suppressed;
    std::optional<GreyImage> plain;
    for (const BadgeQuantityAttempt& attempt : badgeQuantityPlan) {
        const double scale = attempt.targetBadgeHeight / static_cast<double>(badge.height());
        const double magnifiedWidth = std::round(attempt.stretch * scale * cropWidth);
        const double magnifiedHeight = std::round(scale * cropHeight);
        if (!withinMagnifiedBounds(magnifiedWidth) || !withinMagnifiedBounds(magnifiedHeight)) continue;

        if (!plain) plain = frame.greyCrop(crop);
        if (attempt.suppressBadgeColor && !suppressed) suppressed = withBadgeColourSuppressed(*plain, frame, crop, badge);
        const GreyImage& grey = attempt.suppressBadgeColor ? *suppressed : *plain;
        const auto width = static_cast<std::int64_t>(magnifiedWidth);
        const auto height = static_cast<std::int64_t>(magnifiedHeight);
        auto magnified = tools.scaler.scaled(grey, width, height);
        if (!magnified || magnified->width != width || magnified->height != height || !magnified->isValid()) continue;

        const auto quantity =
            readBadgeDigits({std::move(*magnified), badgeMinXFraction, badgeMaxXFraction}, tools.recognizer);
        if (quantity) return quantity;
    }
    return std::nullopt;
}

std::optional<double> readBadgeDigits(const BadgeQuantityCrop& crop, TextRecognizer& recognizer) {
    std::vector<RecognizedTextLine> lines;
    try {
        lines = recognizer.recognize(crop.image.view(), badgeDigitSettings());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Digits may spill a little past the fill at high magnification; a quarter of the badge is room
    // enough without reaching the amount beside it.
    const double margin = std::max(0.01, (crop.badgeMaxXFraction - crop.badgeMinXFraction) * 0.25);
    const double lower = crop.badgeMinXFraction - margin;
    const double upper = crop.badgeMaxXFraction + margin;
    for (const RecognizedTextLine& line : lines) {
        if (!(line.confidence >= 0.5)) continue;
        const double centerX = line.x + line.width * 0.5;
        if (!(centerX >= lower && centerX <= upper)) continue;
        std::string text = normalizedText(line.text);
        std::erase(text, ' ');
        if (!badgeQuantityExpression().matchesAnywhere(text)) continue;
        const auto value = parseAmount(text);
        if (value && *value > 0) return value;
    }
    return std::nullopt;
}

}  // namespace halvex::tradingview
