#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/FuturesSymbols.h"

namespace halvex::wealthcharts {
namespace {

TEST(FuturesSymbols, RootsOfKnownContractsOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"MESZ4", "MES"}, {"/ESH25", "ES"},   {"NQ1!", "NQ"},       {"ZNZ4", "ZN"},       {"MNQM5", "MNQ"},
        {"ES DEC 24", "ES"}, {"@GC", "GC"},  {"6EZ4", "6E"},       {"mnqz4", "MNQ"},     {"XYZ", std::nullopt},
        {"AAPL", std::nullopt}, {"ESZ", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [symbol, root] : cases) EXPECT_EQ(futuresRoot(symbol), root) << symbol;
}

TEST(FuturesSymbols, SymbolsInATextPhrasesFirstThenWords) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"MNQ DEC24 \u00B7 5m", {"MNQ DEC24", "MNQ"}},
        {"ES 12-24", {"ES 12-24", "ES"}},
        {"-ES- USD", {"ES"}},
        {"WEALTHCHARTS NQZ4 NQZ4 - 1 Min", {"NQZ4"}},
        {"Sell 1 | Limit | +665.00 $", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(symbols(text), expected) << text;
}

ChartOCRCandidate text(const std::string& value, double x, double y) {
    ChartOCRCandidate candidate;
    candidate.text = value;
    candidate.x = x;
    candidate.y = y;
    return candidate;
}

TEST(FuturesSymbols, ThePaneSymbolIsALegendSymbolSeenTwiceOrNamedByTheTitle) {
    // Seen in the legend and in the watermark: taken.
    EXPECT_EQ(readSymbol({text("MNQZ4 1 Min", 0.02, 0.95), text("MNQZ4", 0.4, 0.5)}, std::nullopt), "MNQZ4");
    // Seen once and not in the title: the title's symbol instead.
    EXPECT_EQ(readSymbol({text("MNQZ4 1 Min", 0.02, 0.95)}, "ESZ4 - WealthCharts"), "ESZ4");
    // Seen once but named by the title.
    EXPECT_EQ(readSymbol({text("ESZ4 5 Min", 0.02, 0.95)}, "ESZ4 - WealthCharts"), "ESZ4");
    // Outside the legend corner, twice: not a legend symbol.
    EXPECT_EQ(readSymbol({text("NQZ4", 0.6, 0.95), text("NQZ4", 0.5, 0.5)}, std::nullopt), std::nullopt);
    // The leftmost legend text comes first.
    EXPECT_EQ(readSymbol({text("GCG5", 0.3, 0.95), text("CLF5", 0.01, 0.9)}, "CLF5 GCG5"), "CLF5");
}

}  // namespace
}  // namespace halvex::wealthcharts
