#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/media/ImageView.h"

namespace halvex {

// How hard the recogniser tries: `accurate` is what the chart readers ask for; `fast` may trade
// accuracy for time.
enum class TextRecognitionLevel { accurate, fast };

std::string rawValue(TextRecognitionLevel level);
std::optional<TextRecognitionLevel> parseTextRecognitionLevel(const std::string& text);

// The settings of one recognition request.
struct TextRecognitionSettings {
    TextRecognitionLevel level = TextRecognitionLevel::accurate;
    std::vector<std::string> languages{"en-US"};  // BCP-47 tags, most preferred first
    std::vector<std::string> customWords;          // words the recogniser should prefer
    float minimumTextHeight = 0;                   // fraction of the image height; shorter lines are dropped
    bool usesLanguageCorrection = false;           // dictionary correction of the read text

    bool operator==(const TextRecognitionSettings&) const = default;

    // The chart readers' request: accurate, "en-US", the unit words, no language correction.
    static TextRecognitionSettings chartLabels(float minimumTextHeight);
};

// The chart readers' minimum text height for an image `imageHeight` pixels tall: 0.7 % of it, but
// never more than about six pixels, so the small UI text of a tall screen at device ratio 1 (9 to
// 11 pixel labels on 1440 rows) is still read.
float legibleTextHeight(std::int64_t imageHeight);

// The unit words every chart reading request passes as custom words.
const std::vector<std::string>& chartLabelCustomWords();

// One recognised line: its top candidate's text, a 0…1 confidence, and its box normalised to the
// image (0…1, origin at the bottom left, y growing upward).
struct RecognizedTextLine {
    std::string text;
    double confidence = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const RecognizedTextLine&) const = default;
};

// The platform's text recogniser. Implementations may be called from several threads at once.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // Recognises the text lines of `image` with `settings`, synchronously on the calling thread.
    // Returns the lines in reading order (top to bottom, then left to right); lines whose text is
    // empty or shorter than the minimum text height are not returned. Throws PlatformError when
    // the engine cannot run, and HalvexNativeError (invalid payload) for an unusable image view.
    virtual std::vector<RecognizedTextLine> recognize(const ImageView& image,
                                                      const TextRecognitionSettings& settings) = 0;

    // Gets the engine for the chart reading settings ready on the calling thread and returns when
    // it is, so the first scan does not pay for loading it. Later calls find it ready and cost
    // little. Throws PlatformError when the engine cannot be started. Running it in the background
    // is the caller's business (RecognizerPrewarmer).
    virtual void prewarm() = 0;
};

}  // namespace halvex
