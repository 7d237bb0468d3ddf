/*
 * Converts an image to grey, finds its text regions (row bands for a small image, detected lines
 * otherwise), reads each line crop with a pooled engine and returns the lines in normalised
 * coordinates, joined along rows. Each region's lines are cached under a key from its pixels and
 * the settings, so unchanged regions skip Tesseract. The engine is leased only when a cache miss
 * needs a crop read, and goes back to the pool when recognize returns.
 */
#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"

#include <algorithm>
#include <functional>

#include "core/chart/ocr/tesseract/TesseractEngine.h"
#include "core/chart/ocr/tesseract/TextLineCrop.h"
#include "core/chart/ocr/tesseract/TextLineDetector.h"
#include "core/imaging/GreyImaging.h"
#include "core/support/HalvexNativeError.h"

namespace halvex::tesseract {

namespace {

// The key joins language, correction flag, the level's raw value and each custom word with '|',
// e.g. "eng|--|…|word", and hashes the result.
std::uint64_t settingsKeyOf(const TesseractEngineConfiguration& configuration, TextRecognitionLevel level) {
    std::string key = configuration.language + (configuration.usesLanguageCorrection ? "|lc|" : "|--|") + rawValue(level);
    for (const std::string& word : configuration.customWords) key += "|" + word;
    return std::hash<std::string>{}(key);
}

// Line boxes are stored relative to their region, so the region origin is added back before
// dividing by the image size. y is flipped to measure from the bottom: with height 100, minY 50
// and maxY 80, y is 0.2 and height 0.3.
RecognizedTextLine normalizedLine(const TextRegionCache::Line& line, const PixelRect& region, std::int64_t width,
                                  std::int64_t height) {
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const auto minX = static_cast<double>(region.minX + line.box.minX);
    const auto maxX = static_cast<double>(region.minX + line.box.maxX);
    const auto minY = static_cast<double>(region.minY + line.box.minY);
    const auto maxY = static_cast<double>(region.minY + line.box.maxY);
    return {line.text, line.confidence, minX / w, 1.0 - maxY / h, (maxX - minX) / w, (maxY - minY) / h};
}

// Joins lines that continue each other on one row (a label's badge quantity and its amount are
// often separate regions, split by the badge edge), as a line recogniser reports them.
std::vector<RecognizedTextLine> joinedAlongRows(std::vector<RecognizedTextLine> lines, double aspect) {
    // Sorted left to right, so each unused line absorbs only lines starting to its right.
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<RecognizedTextLine> joined;
    std::vector<bool> used(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (used[i]) continue;
        RecognizedTextLine line = lines[i];
        // Confidence is averaged weighted by text length in bytes, so a long amount outweighs a
        // short badge quantity.
        double weight = static_cast<double>(line.text.size());
        double confidenceSum = line.confidence * weight;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (used[j]) continue;
            const RecognizedTextLine& next = lines[j];
            const double overlap = std::min(line.y + line.height, next.y + next.height) - std::max(line.y, next.y);
            const double lower = std::min(line.height, next.height);
            const double higher = std::max(line.height, next.height);
            // Heights are fractions of the image height, widths of its width.
            const double gap = (next.x - (line.x + line.width)) * aspect;
            if (gap > 2.0 * higher) continue;
            // A line joins when its gap is at most twice the taller height, overlaps horizontally
            // by at most half of it, overlaps vertically by at least 60% of the shorter height and
            // is no more than 1.8 times its height. Later candidates are compared with the already
            // enlarged box.
            if (gap < -0.5 * higher || overlap < 0.6 * lower || higher > 1.8 * lower) continue;
            const double right = std::max(line.x + line.width, next.x + next.width);
            // y grows upward, so the top edge is the larger of the two upper edges.
            const double top = std::max(line.y + line.height, next.y + next.height);
            line.text += " " + next.text;
            line.y = std::min(line.y, next.y);
            line.width = right - line.x;
            line.height = top - line.y;
            const auto nextWeight = static_cast<double>(next.text.size());
            confidenceSum += next.confidence * nextWeight;
            weight += nextWeight;
            used[j] = true;
        }
        // weight is 0 only when every joined text is empty; the line's own confidence then stays.
        line.confidence = weight > 0 ? confidenceSum / weight : line.confidence;
        joined.push_back(std::move(line));
    }
    // Top row first (highest upper edge), then left to right within a row.
    std::sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) {
        const double aTop = a.y + a.height;
        const double bTop = b.y + b.height;
        if (aTop != bTop) return aTop > bTop;
        return a.x < b.x;
    });
    return joined;
}

}  // namespace

std::shared_ptr<TesseractTextRecognizer> TesseractTextRecognizer::create() {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<TesseractTextRecognizer>(new TesseractTextRecognizer());
}

std::vector<RecognizedTextLine> TesseractTextRecognizer::recognize(const ImageView& image,
                                                                   const TextRecognitionSettings& settings) {
    if (!image.isUsable()) {
        throw HalvexNativeError::invalidPayload("Text recognition received an unusable image (" + std::to_string(image.width) +
                                                "x" + std::to_string(image.height) + ", " +
                                                std::to_string(image.bytesPerRow) + " bytes per row).");
    }
    const GreyImage grey = GreyImaging::luminance(image);
    const std::vector<PixelRect> regions = TextLineDetector::isSmallImage(grey.width, grey.height)
                                              ? TextLineDetector::bandRegions(grey)
                                              : TextLineDetector::frameRegions(grey);
    const TesseractEngineConfiguration configuration = TesseractEngineConfiguration::forSettings(settings);
    const std::uint64_t settingsKey = settingsKeyOf(configuration, settings.level);
    // The minimum is compared with normalised heights after the cache lookup, so cached lines
    // serve any minimum height.
    const double minimumHeight = static_cast<double>(settings.minimumTextHeight);

    // Stays empty when every region hits the cache, so no engine is leased at all.
    std::optional<TesseractEnginePool::Lease> engine;
    std::vector<RecognizedTextLine> result;
    for (const PixelRect& region : regions) {
        const std::uint64_t key = TextRegionCache::keyOf(grey, region, settingsKey);
        std::optional<std::vector<TextRegionCache::Line>> lines = cache_.find(key);
        if (!lines) {
            // An empty result is cached too, so a region without text is not reread.
            lines.emplace();
            for (TextLineCrop& crop : TextLineCrop::linesOf(grey, region)) {
                if (!engine) engine.emplace(TesseractEnginePool::shared().take(configuration));
                TesseractEngine::LineText read = (*engine)->recognizeLine(crop.image);
                if (read.text.empty()) continue;
                // Stored relative to the region so normalizedLine can add back the origin of the
                // region it belongs to.
                const PixelRect relative{crop.box.minX - region.minX, crop.box.minY - region.minY,
                                        crop.box.maxX - region.minX, crop.box.maxY - region.minY};
                lines->push_back({relative, std::move(read.text), read.confidence});
            }
            cache_.store(key, *lines);
        }
        for (const TextRegionCache::Line& line : *lines) {
            RecognizedTextLine recognized = normalizedLine(line, region, grey.width, grey.height);
            if (recognized.height < minimumHeight) continue;
            result.push_back(std::move(recognized));
        }
    }
    return joinedAlongRows(std::move(result), static_cast<double>(grey.width) / static_cast<double>(grey.height));
}

void TesseractTextRecognizer::prewarm() {
    // The engine goes back to the shared pool warm, so the first scan's lease finds it ready.
    TesseractEnginePool::Lease engine =
        TesseractEnginePool::shared().take(TesseractEngineConfiguration::forSettings(TextRecognitionSettings::chartLabels(0.007f)));
    // A white 64×32 image has no digits, so the run skips restoration; the lease returns the
    // initialised engine to the pool as this function ends.
    GreyImage blank;
    blank.width = 64;
    blank.height = 32;
    blank.pixels.assign(64 * 32, 255);
    engine->recognizeLine(blank);
}

}  // namespace halvex::tesseract
