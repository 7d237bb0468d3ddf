// Scores the chart readers on a folder of rendered chart pictures with their truth files, per style
// dimension, so a weak spot (a theme, a face, a size, a layout) shows instead of hiding in a mean.
// scripts/evaluate-reader.sh draws a corpus from seeds and runs this on it.
//
//   ChartReaderEvaluation CORPUS_DIR [--misses] [--text-only | --reading-only] [--auto] [--only NAME,...]
//
// Text columns: the recogniser on the whole picture, as `halvexctl ocr` reads it. Reading columns:
// "analyzeImage" with each picture's own platform setting, or with "auto" for every picture when
// --auto is given.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/chart/ocr/tesseract/TesseractTextRecognizer.h"
#include "core/chart/reading/ResamplingGreyImageScaler.h"
#include "core/chart/runtime/ChartPlatformAnalysis.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabLabelTexts.h"
#include "tests/support/chartlab/ChartlabReadingScore.h"

namespace {

using namespace halvex;

// Printed to standard error with exit code 2 for an unknown flag, a second path, a trailing --only
// with no value, or a missing corpus.
constexpr const char* kUsage =
    "usage: ChartReaderEvaluation CORPUS_DIR [--misses] [--text-only | --reading-only] [--auto] [--only NAME,...]\n";
namespace chartlab = halvex::testing::chartlab;

// One table row. `pictures` counts every picture added to the row, but `analysed` counts only
// those whose reading was scored. A --text-only run therefore shows zero analysed, and the reading
// columns show dashes.
struct Scores {
    int pictures = 0;
    chartlab::LabelTextScore text;
    int analysed = 0;
    chartlab::ReadingScore reading;
};

// Renders a tally as a rounded percentage with its counts: 7 hits of 9 prints "78 % (7/9)". A
// tally with no total prints a dash instead of dividing by zero.
std::string fraction(const chartlab::Tally& tally) {
    if (tally.total == 0) return "–";
    return fmt::format("{:.0f} % ({}/{})", 100.0 * tally.hits / tally.total, tally.hits, tally.total);
}

// Turns a truth or scene value into a row key. Strings pass as they are, and numbers use the
// shortest general form, so 1.5 stays "1.5" and 2.0 becomes "2". Anything else, such as null,
// becomes "?", so all such pictures share one "?" row.
std::string number(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return fmt::format("{:g}", value.get<double>());
    return "?";
}

// Each dimension names the style value a picture has along it.
using Dimension = std::pair<std::string, std::function<std::string(const chartlab::Fixture&)>>;

// The order of this list is the order the per-dimension tables are printed. Each lambda must
// return the same key for pictures that belong in the same row.
std::vector<Dimension> dimensions() {
    auto chart = [](const chartlab::Fixture& f) -> const nlohmann::json& {
        // A truth file without charts.index falls back to the first scene chart, and a negative
        // index is clamped to 0.
        const int index = f.truth["charts"].value("index", 0);
        return f.scene["charts"][static_cast<std::size_t>(std::max(index, 0))];
    };
    return {
        {"platform", [](const auto& f) { return number(f.truth["platform"]); }},
        {"theme", [](const auto& f) { return number(f.truth["theme"]); }},
        {"font", [](const auto& f) { return number(f.truth["fontFamily"]); }},
        {"font size (CSS px)", [](const auto& f) { return number(f.truth["fontSize"]); }},
        {"page zoom", [](const auto& f) { return number(f.truth["zoom"]); }},
        {"device ratio", [](const auto& f) { return number(f.truth["deviceScaleFactor"]); }},
        {"picture", [](const auto& f) { return fmt::format("{}x{}", number(f.truth["width"]), number(f.truth["height"])); }},
        {"layout", [](const auto& f) { return number(f.scene["layout"]["kind"]); }},
        {"divider (CSS px)", [](const auto& f) { return number(f.scene["layout"]["divider"]); }},
        {"P&L unit",
         [](const auto& f) {
             // A picture with no detected position goes to "no position" whatever its currency. A
             // detected one without a currency field goes to "none".
             return f.truth.value("detected", false) ? number(f.truth.value("currency", nlohmann::json("none")))
                                                     : std::string("no position");
         }},
        {"brackets shown",
         [](const auto& f) {
             // Brackets are only tallied for WealthCharts pictures; every other platform shares
             // the single "(TradingView)" row.
             if (f.truth.value("platform", "") != "wealthcharts") return std::string("(TradingView)");
             int target = 0;
             int stop = 0;
             // Hidden brackets are skipped. A visible one counts as a target only when its kind is
             // "limit", and any other kind counts as a stop. A visible limit, a visible stop and a
             // hidden limit give "1 target, 1 stop".
             for (const auto& bracket : f.truth.value("brackets", nlohmann::json::array())) {
                 if (!bracket.value("visible", false)) continue;
                 (bracket.value("kind", "") == "limit" ? target : stop) += 1;
             }
             if (target == 0 && stop == 0) return std::string("none");
             return fmt::format("{} target, {} stop", target, stop);
         }},
        {"label placement",
         [chart](const auto& f) {
             // A position that is not an object lands in "no position". An object with no
             // placement field lands in "normal".
             const nlohmann::json& position = chart(f)["position"];
             if (!position.is_object()) return std::string("no position");
             return position.contains("placement") ? number(position["placement"]) : std::string("normal");
         }},
    };
}

// Prints a Markdown table. Rows come in std::map order, sorted as strings, so a "10" row prints
// before a "9" row.
void printTable(const std::string& title, const std::map<std::string, Scores>& rows) {
    std::cout << "\n### " << title << "\n\n";
    {
        // The header has 14 columns and 14 separators, which must stay in step with the cells
        // written for each row below.
        std::cout << "| " << title << " | pictures | P&L | quantity | protective | symbol | analysed | detected | position "
                  << "| side | P&L+unit | TP/SL | entry | phantoms |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    }
    for (const auto& [value, s] : rows) {
        std::cout << "| " << value << " | " << s.pictures << " | " << fraction(s.text.pnl) << " | "
                  << fraction(s.text.quantity) << " | " << fraction(s.text.protective) << " | " << fraction(s.text.symbol)
                  << " | " << s.analysed << " | " << fraction(s.reading.detection) << " | " << fraction(s.reading.position)
                  << " | " << fraction(s.reading.side) << " | " << fraction(s.reading.pnl) << " | " << fraction(s.reading.protective) << " | "
                  << fraction(s.reading.entry) << " | " << s.reading.phantoms << " |\n";
    }
}

// Silent when nothing was missed; otherwise it prints a heading with the miss count and one
// indented line per miss.
void printMisses(const char* what, const chartlab::Tally& tally) {
    if (tally.misses.empty()) return;
    std::cout << "\n" << what << " (" << tally.misses.size() << "):\n";
    for (const auto& miss : tally.misses) std::cout << "  " << miss << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path corpus;
    bool misses = false;
    bool textOnly = false;
    bool readingOnly = false;
    bool automatic = false;
    std::string only;
    // Flags may come in any order. The first argument not starting with "-" becomes the corpus.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--misses") {
            misses = true;
        } else if (argument == "--text-only") {
            textOnly = true;
        } else if (argument == "--reading-only") {
            readingOnly = true;
        } else if (argument == "--auto") {
            automatic = true;
        } else if (argument == "--only" && i + 1 < argc) {
            // The list is wrapped in commas so only whole names match. "--only a,b" is stored as
            // ",a,b,", and picture "a" is looked up as ",a,", so a picture "ab" is not kept.
            only = fmt::format(",{},", argv[++i]);
        } else if (!argument.starts_with("-") && corpus.empty()) {
            corpus = argument;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (corpus.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // An --only filter that removes every picture also ends in the "no pictures" error below, with
    // exit code 1.
    auto pictures = chartlab::loadFixtures(corpus);
    if (!only.empty()) {
        std::erase_if(pictures, [&](const auto& picture) { return only.find(fmt::format(",{},", picture.name)) == std::string::npos; });
    }
    if (pictures.empty()) {
        std::cerr << "no pictures with truth files in " << corpus << "\n";
        return 1;
    }
    // One recogniser and one scaler serve every picture, so anything the recogniser keeps between
    // calls carries from picture to picture.
    const auto recognizer = tesseract::TesseractTextRecognizer::create();
    const ResamplingGreyImageScaler scaler;
    const auto allDimensions = dimensions();
    Scores all;
    // Holds one map per dimension, indexed like allDimensions, keyed by that dimension's value
    // string.
    std::vector<std::map<std::string, Scores>> byDimension(allDimensions.size());
    const auto started = std::chrono::steady_clock::now();
    for (const auto& picture : pictures) {
        chartlab::LabelTextScore text;
        // With --reading-only no image is read, so the text tallies stay at zero totals and print
        // as dashes. The recognition text height is derived from each image's own height.
        const auto image = readingOnly ? nullptr : ImageFile::read(picture.image.string());
        if (image) {
            chartlab::scoreLabelTexts(picture, recognizer->recognize(image->view(), TextRecognitionSettings::chartLabels(legibleTextHeight(image->height()))),
                                      text);
        }
        // A picture whose truth platform does not parse is never analysed, even with --auto,
        // because `analysed` requires `own`.
        const auto own = parseChartPlatformSetting(picture.truth.value("platform", ""));
        const bool analysed = own.has_value() && !textOnly;
        chartlab::ReadingScore reading;
        if (analysed) {
            const ChartImageAnalysisResult result = ChartPlatformAnalysis::analyzeImage(
                picture.image.string(), automatic ? ChartPlatformSetting::automatic : *own, {*recognizer, scaler});
            chartlab::scoreReading(picture, toJSON(result.observation), reading);
        }
        // Merges this picture's tallies into one row. It is called for the "all" row and for one
        // row per dimension, so each picture counts once in every table. The pair list must name
        // every tally printTable shows, or that column stays empty.
        auto add = [&](Scores& into) {
            ++into.pictures;
            for (auto [to, from] : {std::pair{&into.text.pnl, &text.pnl}, {&into.text.quantity, &text.quantity},
                                    {&into.text.protective, &text.protective}, {&into.text.symbol, &text.symbol},
                                    {&into.reading.detection, &reading.detection}, {&into.reading.position, &reading.position},
                                    {&into.reading.side, &reading.side},
                                    {&into.reading.pnl, &reading.pnl}, {&into.reading.protective, &reading.protective},
                                    {&into.reading.entry, &reading.entry}}) {
                to->total += from->total;
                to->hits += from->hits;
                // Misses are gathered in every row, but --misses prints only the "all" row's
                // lists.
                to->misses.insert(to->misses.end(), from->misses.begin(), from->misses.end());
            }
            if (analysed) ++into.analysed;
            into.reading.phantoms += reading.phantoms;
        };
        add(all);
        // Indexing the map creates the row the first time a value is seen.
        for (std::size_t d = 0; d < allDimensions.size(); ++d) add(byDimension[d][allDimensions[d].second(picture)]);
    }
    // The clock starts after the fixtures are loaded, so the time covers reading images,
    // recognition and analysis but not printing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << fmt::format("{} pictures from {} in {:.0f} s\n", pictures.size(), corpus.string(), seconds);
    printTable("all", {{"all", all}});
    for (std::size_t d = 0; d < allDimensions.size(); ++d) printTable(allDimensions[d].first, byDimension[d]);
    // Misses print after all tables, from the overall totals only.
    if (misses) {
        printMisses("P&L text", all.text.pnl);
        printMisses("quantity text", all.text.quantity);
        printMisses("protective text", all.text.protective);
        printMisses("symbol text", all.text.symbol);
        printMisses("detection", all.reading.detection);
        printMisses("signed position", all.reading.position);
        printMisses("side basis", all.reading.side);
        printMisses("P&L and unit", all.reading.pnl);
        printMisses("take profit and stop loss", all.reading.protective);
        printMisses("entry price", all.reading.entry);
    }
    return 0;
}
