/*
 * Implements `halvexctl ocr`. It checks the confidence bound, decodes the image in this process
 * and runs the Tesseract recogniser with chart-label settings derived from the image height. It
 * then prints each line at or above the threshold. With --json the box stays as the recogniser
 * returns it; otherwise it is converted to whole pixels measured from the top left.
 */
#include <cmath>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/commands/ImageArgument.h"
#include "client/commands/Subcommands.h"
#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/imaging/ImageFile.h"
#include "core/support/DetailedError.h"
#include "core/support/JSONEncoding.h"

namespace halvex::client {

// Runs the chart text recogniser on an image file in this process (no helper), for debugging and
// support: what the helper would read off that picture.
int runOcrCommand(ClientContext&, const std::vector<std::string>& arguments) {
    const std::vector<OptionSpec> options{
        {"min-confidence", true, "C", "leave out lines read with less confidence, 0-1 (default 0)"},
        {"json", false, "", "one JSON object per line, box normalised, origin bottom left"}};
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl ocr IMAGE [--min-confidence C] [--json]\n\nPrints each line the recogniser reads in IMAGE (PNG, JPEG, "
                     "...): confidence, pixel box (column,row from the top left, width x height) and text.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    const bool json = commandLine.flag("json");
    const double minimumConfidence = commandLine.number("min-confidence", 0);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused along
    // with values outside 0 to 1.
    if (!(minimumConfidence >= 0 && minimumConfidence <= 1)) {
        throw UsageError("--min-confidence must be between 0 and 1.");
    }
    // Throws before the recogniser is created when the path is a folder, missing, unreadable or
    // not a decodable image.
    const std::shared_ptr<PixelBuffer> image = readImageArgument(commandLine.positionals().front());
    auto recognizer = tesseract::TesseractTextRecognizer::create();
    const auto lines = recognizer->recognize(image->view(), TextRecognitionSettings::chartLabels(legibleTextHeight(image->height())));
    const auto width = static_cast<double>(image->width());
    const auto height = static_cast<double>(image->height());
    for (const RecognizedTextLine& line : lines) {
        // The threshold is inclusive: a line read at exactly the minimum confidence is kept.
        if (line.confidence < minimumConfidence) continue;
        if (json) {
            const nlohmann::json object{{"text", line.text}, {"confidence", line.confidence}, {"x", line.x},
                                        {"y", line.y},       {"width", line.width},           {"height", line.height}};
            std::cout << halvexEncodeCompact(object) << "\n";
            continue;
        }
        // Converts the normalised box, whose origin is the bottom left, to pixels from the top
        // left. On a 1920x1000 image, x 0.1, y 0.1, width 0.2 and height 0.05 give column 192, row
        // (1 − 0.1 − 0.05) × 1000 = 850, and a 384x50 box.
        std::cout << fmt::format("{:.2f}  {},{} {}x{}  ", line.confidence, std::lround(line.x * width),
                                 std::lround((1.0 - line.y - line.height) * height), std::lround(line.width * width),
                                 std::lround(line.height * height))
                  << line.text << "\n";
    }
    return 0;
}

}  // namespace halvex::client
