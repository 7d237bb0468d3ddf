#pragma once

// Scores what a recogniser read where the truth says a chart's texts are: the P&L and the quantity
// on the position label, the amount of each protective level shown, and the symbol wherever it is
// legible. Stricter than "some line anywhere contains it": the label's texts count only when read on
// lines that overlap the label.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chart/reading/TextRecognizer.h"
#include "tests/support/chartlab/ChartlabFixtures.h"
#include "tests/support/chartlab/ChartlabTextScoring.h"

namespace halvex::testing::chartlab {

struct LabelTextScore {
    Tally pnl;
    Tally quantity;
    Tally protective;
    Tally symbol;
};

namespace label_texts_detail {

// The compact text of every line that overlaps `rect`, widened by half its height on either side
// (a line box may stop a glyph short of the drawn rectangle), left to right.
inline std::string textsOver(const std::vector<RecognizedTextLine>& lines, const nlohmann::json& rect, double width,
                             double height) {
    const double minX = rect["minX"].get<double>(), maxX = rect["maxX"].get<double>();
    const double minY = rect["minY"].get<double>(), maxY = rect["maxY"].get<double>();
    const double slack = (maxY - minY) / 2;
    std::vector<std::pair<double, std::string>> found;
    for (const auto& line : lines) {
        const LineBox box = pixelBox(line, width, height);
        if (box.maxX < minX - slack || box.minX > maxX + slack || box.maxY < minY || box.minY > maxY) continue;
        found.emplace_back(box.minX, compactText(line.text));
    }
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const auto& [x, text] : found) joined += text;
    return joined;
}

// A protective label's amount: the whole text on TradingView ("+$2,465.00"), the last cell of a
// bracket row elsewhere ("Sell 1 | Limit | +2,215.00 $").
inline std::string protectiveAmount(const std::string& text) {
    const auto bar = text.rfind('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}

}  // namespace label_texts_detail

inline void scoreLabelTexts(const Fixture& fixture, const std::vector<RecognizedTextLine>& lines, LabelTextScore& score) {
    using label_texts_detail::textsOver;
    const nlohmann::json& truth = fixture.truth;
    const double width = truth["width"].get<double>();
    const double height = truth["height"].get<double>();
    if (truth.value("detected", false) && truth["labelRect"].is_object()) {
        const std::string label = textsOver(lines, truth["labelRect"], width, height);
        if (truth["pnlText"].is_string()) {
            const std::string pnl = truth["pnlText"].get<std::string>();
            score.pnl.add(label.find(compactText(pnl)) != std::string::npos,
                          fixture.name + " P&L \"" + pnl + "\" read as \"" + label + "\"");
        }
        if (truth["quantityText"].is_string() && truth["badgeRect"].is_object()) {
            const std::string quantity = truth["quantityText"].get<std::string>();
            const std::string badge = textsOver(lines, truth["badgeRect"], width, height);
            score.quantity.add(badge.find(compactText(quantity)) != std::string::npos,
                               fixture.name + " quantity \"" + quantity + "\" read as \"" + badge + "\"");
        }
    }
    for (const char* key : {"takeProfit", "stopLoss"}) {
        if (!truth.contains(key) || !truth[key].is_object() || !truth[key].value("visible", false)) continue;
        if (!truth[key]["rect"].is_object()) continue;
        const std::string amount = label_texts_detail::protectiveAmount(truth[key]["text"].get<std::string>());
        const std::string read = textsOver(lines, truth[key]["rect"], width, height);
        score.protective.add(read.find(compactText(amount)) != std::string::npos,
                             fixture.name + " " + key + " \"" + amount + "\" read as \"" + read + "\"");
    }
    if (truth["symbolShownIn"].is_array() && !truth["symbolShownIn"].empty()) {
        const std::string symbol = truth["symbol"].get<std::string>();
        score.symbol.add(anyLineContains(lines, symbol), fixture.name + " symbol " + symbol);
    }
}

}  // namespace halvex::testing::chartlab
