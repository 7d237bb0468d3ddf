/*
 * Shared helpers for scoring recognised text lines against fixture truth. compactText normalises
 * both sides before every substring match, Tally counts hits and keeps a message for each miss,
 * and pixelBox turns a line's normalised box into pixel rows from the top. scoreFixture reads each
 * fixture's truth and scene, derives the expected axis price labels with axisLabels and the rows
 * hidden by tags with axisTagRows, and adds one Tally entry for each expected text to the matching
 * field of Score.
 */
#pragma once

// Scoring of recognised lines against the chartlab pictures' truth files, shared by the recogniser's
// accuracy test and its benchmark.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/chart/reading/TextRecognizer.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace halvex::testing::chartlab {

// The text with spaces, separators and outline glyphs dropped and the typographic minus made
// ASCII, so "| 0.25 | +$10.00 X" compares with the truth's quantity and amount.
inline std::string compactText(const std::string& text) {
    // Walks bytes rather than characters: each matched multi-byte sequence skips its continuation
    // bytes by advancing i, and the bounds checks stop a truncated sequence at the end from being
    // read past, so its lead byte is dropped by the final branch.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x88 &&
            static_cast<unsigned char>(text[i + 2]) == 0x92) {
            out += '-';  // U+2212 minus sign
            i += 2;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0x93 || static_cast<unsigned char>(text[i + 2]) == 0x94)) {
            out += '-';  // en and em dashes read for a minus
            i += 2;
        } else if (c == 0xE2 && i + 2 < text.size()) {
            out.append(text, i, 3);  // € and other three-byte symbols stay
            i += 2;
        } else if (c == 0xC2 && i + 1 < text.size()) {
            out.append(text, i, 2);  // £
            i += 1;
        } else if (std::isalnum(c) || c == '.' || c == ',' || c == '+' || c == '-' || c == '$' || c == '%' || c == ':' ||
                   c == '!' || c == '@' || c == '/') {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Counts the attempts and hits for one category and keeps a readable message for each miss, so a
// test can list what was not read.
struct Tally {
    int total = 0;
    int hits = 0;
    std::vector<std::string> misses;

    void add(bool hit, const std::string& what) {
        ++total;
        if (hit) {
            ++hits;
        } else {
            misses.push_back(what);
        }
    }
    // With no attempts the rate is 1.0, so a category absent from every fixture never lowers a
    // score; 3 hits out of 4 give 0.75.
    double rate() const { return total == 0 ? 1.0 : static_cast<double>(hits) / total; }
};

// One Tally for each category scored by scoreFixture; axis prices are split by whether an axis tag
// overlaps the label's row.
struct Score {
    Tally positionLabels;
    Tally axisPrices;         // labels no axis tag is drawn over
    Tally coveredAxisPrices;  // labels an axis tag hides in part or whole
    Tally protectiveLabels;
    Tally symbols;
};

// A line's box in pixels (rows from the top).
struct LineBox {
    double minX, minY, maxX, maxY;
};

// The formula treats the normalised y as measured up from the bottom and flips it into rows from
// the top; a line at y 0.5 with height 0.1 on a 1000-pixel image gets minY 400 and maxY 500.
inline LineBox pixelBox(const RecognizedTextLine& line, double width, double height) {
    return {line.x * width, (1.0 - line.y - line.height) * height, (line.x + line.width) * width, (1.0 - line.y) * height};
}

inline bool anyLineContains(const std::vector<RecognizedTextLine>& lines, const std::string& wanted) {
    // The needle and each line are both compacted, so spacing and separators never decide a match;
    // an empty compacted needle matches whenever there is at least one line.
    const std::string needle = compactText(wanted);
    for (const auto& line : lines) {
        if (compactText(line.text).find(needle) != std::string::npos) return true;
    }
    return false;
}

inline std::string formatPrice(double price, int decimals) {
    // The nested brace passes decimals as the precision: 1234.5 with 2 decimals gives "1234.50".
    return fmt::format("{:.{}f}", price, decimals);
}

// The price labels chartlab draws on the position chart's axis: multiples of the tick spacing
// inside the plot, 6 CSS pixels clear of its edges, with the series' decimals. Returns
// (text, row).
inline std::vector<std::pair<std::string, double>> axisLabels(const Fixture& fixture) {
    std::vector<std::pair<std::string, double>> labels;
    const nlohmann::json& truth = fixture.truth;
    // A truth without a price axis yields no labels, so that fixture gets no axis-price scoring.
    if (!truth.contains("priceAxis") || truth["priceAxis"].is_null()) return labels;
    const nlohmann::json& axis = truth["priceAxis"];
    const int chartIndex = truth["charts"].value("index", 0);
    const nlohmann::json& series = fixture.scene["charts"][static_cast<std::size_t>(chartIndex)]["series"];
    // A missing or null decimals field means two decimals.
    const int decimals = series.contains("decimals") && !series["decimals"].is_null() ? series["decimals"].get<int>() : 2;
    const double step = axis["tickSpacing"].get<double>();
    const double perRow = axis["pricePerRow"].get<double>();
    const double atZero = axis["priceAtRowZero"].get<double>();
    const double clearance = 6.0 * truth.value("deviceScaleFactor", 1.0) * truth.value("zoom", 1.0);
    const double low = truth["visiblePriceLow"].get<double>();
    const double high = truth["visiblePriceHigh"].get<double>();
    // Starts at the first multiple of step at or above low; the 1e-9 slack keeps float error from
    // skipping a multiple at either end. With low 101.3, high 102.1 and step 0.5, the prices tried
    // are 101.5 and 102.0.
    for (double p = std::ceil(low / step - 1e-9) * step; p <= high + 1e-9; p += step) {
        // Re-snapping to the step keeps repeated additions from drifting, so labels stay exact
        // multiples.
        const double price = std::round(p / step) * step;
        // Converts price to row by the linear axis mapping: with priceAtRowZero 200 and
        // pricePerRow -0.5, the price 150 lands on row 100.
        const double row = (price - atZero) / perRow;
        // Labels within the clearance of the plot's top or bottom edge are skipped; the clearance
        // scales 6 CSS pixels by device scale and zoom, giving 12 rows at scale 2.
        if (row < axis["plotTop"].get<double>() + clearance || row > axis["plotBottom"].get<double>() - clearance) continue;
        labels.emplace_back(formatPrice(price, decimals), row);
    }
    return labels;
}

// Row spans of the tags chartlab draws over the position chart's price axis, after its labels:
// last price, indicators and crosshair (rectangles in the truth), and a tag at the price of the
// position, of each visible protective level or bracket and of each order.
inline std::vector<std::pair<double, double>> axisTagRows(const Fixture& fixture) {
    std::vector<std::pair<double, double>> rows;
    const nlohmann::json& truth = fixture.truth;
    const int chartIndex = truth["charts"].value("index", 0);
    for (const auto& distractor : truth["distractors"]) {
        const std::string kind = distractor.value("kind", "");
        // Only the axis distractors of the chart being scored add rows, taken straight from their
        // rectangles.
        if (!kind.starts_with("axis-") || distractor.value("chart", -1) != chartIndex) continue;
        rows.emplace_back(distractor["rect"]["minY"].get<double>(), distractor["rect"]["maxY"].get<double>());
    }
    const nlohmann::json& chart = fixture.scene["charts"][static_cast<std::size_t>(chartIndex)];
    // A scene that sets axisTags to false draws no price tags, so only the distractor rows remain.
    if (chart.contains("axisTags") && chart["axisTags"] == false) return rows;
    std::vector<double> prices;
    if (truth["entryPrice"].is_number()) prices.push_back(truth["entryPrice"].get<double>());
    for (const char* key : {"takeProfit", "stopLoss"}) {
        if (truth.contains(key) && truth[key].is_object() && truth[key].value("visible", false)) {
            prices.push_back(truth[key]["price"].get<double>());
        }
    }
    if (truth.contains("brackets")) {
        for (const auto& bracket : truth["brackets"]) {
            if (bracket.value("visible", false)) prices.push_back(bracket["price"].get<double>());
        }
    }
    for (const auto& order : truth["orders"]) {
        if (order.value("chart", -1) == chartIndex && order["price"].is_number()) prices.push_back(order["price"].get<double>());
    }
    const double unit = truth.value("deviceScaleFactor", 1.0) * truth.value("zoom", 1.0);
    const double fontSize = chart.contains("axisFontSize") ? chart["axisFontSize"].get<double>() : truth.value("fontSize", 12.0);
    // A tag is 1.55 font sizes tall in device pixels, rounded: a 12 px font at scale 1 gives 19
    // rows.
    const double tagHeight = std::round(fontSize * 1.55 * unit);
    const nlohmann::json& axis = truth["priceAxis"];
    for (double price : prices) {
        // Each tag is centred on the rounded row of its price, with floor(height/2) rows above it:
        // a 19-row tag at row 100 spans rows 91 to 110.
        const double top = std::round((price - axis["priceAtRowZero"].get<double>()) / axis["pricePerRow"].get<double>()) -
                           std::floor(tagHeight / 2);
        rows.emplace_back(top, top + tagHeight);
    }
    return rows;
}

inline void scoreFixture(const Fixture& fixture, const std::vector<RecognizedTextLine>& lines, Score& score) {
    const nlohmann::json& truth = fixture.truth;
    const double width = truth["width"].get<double>();
    const double height = truth["height"].get<double>();
    const bool tradingView = truth["platform"] == "tradingview";
    // The position label is scored as the quantity and P&L texts run together, matched after
    // compaction against any single line.
    if (truth.value("detected", false) && truth["quantityText"].is_string() && truth["pnlText"].is_string()) {
        const std::string label = truth["quantityText"].get<std::string>() + truth["pnlText"].get<std::string>();
        score.positionLabels.add(anyLineContains(lines, label), fixture.name + " \"" + label + "\"");
    }
    // Font size in device pixels, used as the unit for both the cover test and the row match
    // below.
    const double fontPixels = truth.value("fontSize", 12.0) * truth.value("deviceScaleFactor", 1.0);
    const double plotRight = truth["charts"]["list"][static_cast<std::size_t>(truth["charts"].value("index", 0))]["plot"]["maxX"].get<double>();
    const auto tagRows = axisTagRows(fixture);
    for (const auto& [text, row] : axisLabels(fixture)) {
        // A label counts as covered when any tag's row span overlaps the band 0.4 font sizes
        // either side of its row.
        const bool covered = std::any_of(tagRows.begin(), tagRows.end(), [&](const auto& tag) {
            return tag.first < row + fontPixels * 0.4 && tag.second > row - fontPixels * 0.4;
        });
        bool hit = false;
        const std::string needle = compactText(text);
        for (const auto& line : lines) {
            const LineBox box = pixelBox(line, width, height);
            const double centre = (box.minY + box.maxY) / 2;
            // Only lines whose right edge reaches the plot's right edge or beyond, and whose
            // centre lies within 0.6 font sizes of the label's row, can match.
            if (box.maxX < plotRight || std::abs(centre - row) > fontPixels * 0.6) continue;
            if (compactText(line.text).find(needle) != std::string::npos) hit = true;
        }
        (covered ? score.coveredAxisPrices : score.axisPrices).add(hit, fixture.name + " " + text);
    }
    for (const char* key : {"takeProfit", "stopLoss"}) {
        if (!truth.contains(key) || !truth[key].is_object() || !truth[key].value("visible", false)) continue;
        const std::string text = truth[key]["text"].get<std::string>();
        // Protective texts are matched whole against any line, regardless of where their rectangle
        // is.
        score.protectiveLabels.add(anyLineContains(lines, text), fixture.name + " " + key + " \"" + text + "\"");
    }
    if (truth["symbolShownIn"].is_array() && !truth["symbolShownIn"].empty()) {
        const std::string symbol = truth["symbol"].get<std::string>();
        // The symbol is scored only when the truth lists at least one place where it is shown.
        score.symbols.add(anyLineContains(lines, symbol), fixture.name + " " + symbol);
    }
    (void)tradingView;
}

}  // namespace halvex::testing::chartlab
