#pragma once

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/support/chartlab/ChartlabFixtures.h"
#include "tests/support/chartlab/ChartlabTextScoring.h"

namespace halvex::testing::chartlab {

// How a chart reader's observations compare with the truth of the pictures it read: detection on
// every picture, and on the pictures with a position its signed size, P&L with unit, the protective
// levels the picture shows, and the entry price (within the reading's own tolerance, or three
// pixel rows of the true price axis).
struct ReadingScore {
    Tally detection;
    Tally position;
    Tally pnl;
    Tally protective;
    Tally entry;
    Tally side;        // how the side was known, where the truth says (WealthCharts)
    int phantoms = 0;  // positions read on pictures that show none
};

namespace reading_detail {

inline std::optional<double> number(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

inline std::string shown(const std::optional<double>& value) { return value ? fmt::format("{:g}", *value) : "none"; }

inline bool same(const std::optional<double>& read, double truth) { return read && std::abs(*read - truth) < 0.005; }

}  // namespace reading_detail

// `observation` is a ChartTradeObservation as JSON.
inline void scoreReading(const Fixture& fixture, const nlohmann::json& observation, ReadingScore& score) {
    using reading_detail::number;
    using reading_detail::same;
    using reading_detail::shown;
    const nlohmann::json& truth = fixture.truth;
    const bool truthDetected = truth.value("detected", false);
    const bool detected = observation.value("detected", false);
    score.detection.add(detected == truthDetected,
                        fmt::format("{}: detected {} but the picture {} a position", fixture.name, detected,
                                    truthDetected ? "shows" : "has no"));
    if (!truthDetected) {
        if (detected) ++score.phantoms;
        return;
    }

    const auto position = number(observation, "position");
    // A reader that cannot see the side reports a placeholder sign, which the truth gives apart.
    const double truePosition = truth.value("reportablePosition", truth.value("position", 0.0));
    score.position.add(same(position, truePosition),
                       fmt::format("{}: position {} read as {}", fixture.name, truePosition, shown(position)));

    if (truth.contains("sideBasis")) {
        // The truth names the basis as the code does (bracketVerb); the reading as the wire does.
        std::string trueBasis;
        for (const char c : truth.value("sideBasis", std::string())) {
            if (c >= 'A' && c <= 'Z') {
                trueBasis += '-';
                trueBasis += static_cast<char>(c - 'A' + 'a');
            } else {
                trueBasis += c;
            }
        }
        const std::string basis = observation.value("sideBasis", std::string("none"));
        score.side.add(basis == trueBasis,
                       fmt::format("{}: side basis {} read as {}", fixture.name, trueBasis, basis));
    }

    const auto pnl = number(observation, "pnl");
    const std::string currency = observation.value("currency", std::string());
    const double truePnl = truth.value("pnl", 0.0);
    const std::string trueCurrency = truth.value("currency", std::string());
    score.pnl.add(same(pnl, truePnl) && currency == trueCurrency,
                  fmt::format("{}: P&L {} {} read as {} {}", fixture.name, truePnl, trueCurrency, shown(pnl),
                              currency.empty() ? "(no unit)" : currency));

    for (const char* key : {"takeProfit", "stopLoss"}) {
        const auto level = truth.find(key);
        if (level == truth.end() || !level->is_object() || !level->value("visible", false)) continue;
        const double trueValue = level->value("value", 0.0);
        std::optional<double> value;
        if (observation.contains(key) && observation.at(key).is_object()) value = number(observation.at(key), "value");
        score.protective.add(same(value, trueValue),
                             fmt::format("{}: {} {} read as {}", fixture.name, key, trueValue, shown(value)));
    }

    const auto entry = number(observation, "entryPrice");
    const double trueEntry = truth.value("entryPrice", 0.0);
    const double rows = 3 * std::abs(truth.value("/priceAxis/pricePerRow"_json_pointer, 0.0));
    const double tolerance = std::max(number(observation, "entryPriceTolerance").value_or(0.0), rows);
    score.entry.add(entry && std::abs(*entry - trueEntry) <= tolerance,
                    fmt::format("{}: entry {} read as {} (allowed ±{:.4g})", fixture.name, trueEntry, shown(entry),
                                tolerance));
}

}  // namespace halvex::testing::chartlab
