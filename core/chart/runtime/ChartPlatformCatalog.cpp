/*
 * Holds the user-facing texts for each chart reader and picks which ones to show for a setting and
 * the platform it resolved to. The per-platform functions return references, either to
 * TradingView's texts from its detector or to the WealthCharts lists kept here. The setting
 * overloads prefer the resolved platform, then the setting's fixed platform. For an unresolved
 * automatic setting they give the fixed combined version text or the two lists merged.
 * fallbackSymbol swaps a platform placeholder symbol for the platform actually read.
 */
#include "core/chart/runtime/ChartPlatformCatalog.h"

#include <algorithm>

#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"

namespace halvex::ChartPlatformCatalog {
namespace {

// The WealthCharts reader's texts live here until that reader does.
const std::string& wealthChartsVersion() {
    // Function-local statics are built once, on first call, and live for the rest of the program,
    // so the references handed out stay valid.
    static const std::string text = "wealthcharts-position-label-v1";
    return text;
}

const std::vector<std::string>& wealthChartsRequirements() {
    static const std::vector<std::string> texts{
        "Capture the WealthCharts window - a browser tab, the web app installed from Chrome or Edge, or the "
        "WealthCharts app on an Apple-silicon Mac - rather than an entire display.",
        "Keep WealthCharts' on-chart position box visible: the outlined box reading the quantity and the live P&L in "
        "points, such as \"1 | 0.00pt\".",
        "Keep the position's dashed order line visible between the box and the price axis; Halvex verifies it before "
        "opening a trade.",
        "Keep the bracket rows visible (\"Sell 1 | Limit | +665.00 $\", \"Sell 1 | Stop | -120.00 $\"): the side of "
        "the trade is read from their Buy/Sell verb.",
        "Keep the price axis visible: the entry and bracket prices are read off it.",
    };
    return texts;
}

const std::vector<std::string>& wealthChartsLimitations() {
    static const std::vector<std::string> texts{
        "P&L is read in points; dollars are derived from the bracket rows or the contract table, never substituted "
        "for the points the chart printed.",
        "Side comes from the bracket rows; without brackets the side is reported as unknown and the position carries "
        "a placeholder positive sign.",
        "A trade that opened with its side unknown keeps that sign until it closes. When bracket rows later show the "
        "side the status reports it, but no reversal is invented.",
        "A position whose bracket verbs disagree with where the brackets sit - a Sell limit below the entry, say - is "
        "not reported at all rather than guessed.",
        "The instrument is inferred from the dollars per point only when exactly one contract in Halvex's table has "
        "that value, and is offered as a suggestion, never used as the clip's symbol.",
        "With several limit or stop brackets, the target and stop nearest the entry are reported and the others are "
        "logged.",
        "Only one position is tracked at a time.",
        "The text recogniser can miss small, occluded or low-contrast labels; below roughly 1060x620 Halvex reports "
        "nothing rather than a guessed position.",
        "The WealthCharts colours, the light theme, the short-position box colour, the symbol notation and the window "
        "titles were designed from a description rather than measured on real footage.",
    };
    return texts;
}

// The first list, then the second without texts already listed.
std::vector<std::string> merged(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    std::vector<std::string> texts;
    for (const auto* list : {&first, &second}) {
        for (const std::string& text : *list) {
            // The linear search keeps the first occurrence and the original order: merging {a, b}
            // with {b, c} gives {a, b, c}.
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
        }
    }
    return texts;
}

}  // namespace

const std::string& detectorVersion(ChartPlatform platform) {
    // Any platform other than TradingView gets WealthCharts' texts.
    return platform == ChartPlatform::tradingview ? tradingview::version() : wealthChartsVersion();
}

const std::vector<std::string>& requirements(ChartPlatform platform) {
    return platform == ChartPlatform::tradingview ? tradingview::requirements() : wealthChartsRequirements();
}

const std::vector<std::string>& limitations(ChartPlatform platform) {
    return platform == ChartPlatform::tradingview ? tradingview::limitations() : wealthChartsLimitations();
}

std::string detectorVersion(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved) {
    // The resolved platform wins over the setting's. When neither yields a platform, as for an
    // unresolved automatic setting, the combined text is returned.
    if (const auto platform = resolved ? resolved : fixedPlatform(setting)) return detectorVersion(*platform);
    // The combined version is a fixed text, not built from the two readers' version functions, so
    // it does not follow a change to either of them.
    return unresolvedAutoDetectorVersion;
}

std::vector<std::string> requirements(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved) {
    if (const auto platform = resolved ? resolved : fixedPlatform(setting)) return requirements(*platform);
    // TradingView's requirements come first, then WealthCharts' that are not already listed.
    return merged(requirements(ChartPlatform::tradingview), requirements(ChartPlatform::wealthcharts));
}

std::vector<std::string> limitations(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved) {
    if (const auto platform = resolved ? resolved : fixedPlatform(setting)) return limitations(*platform);
    return merged(limitations(ChartPlatform::tradingview), limitations(ChartPlatform::wealthcharts));
}

std::string fallbackSymbol(const std::string& configured, ChartPlatform platform) {
    for (const auto candidate : allChartPlatforms) {
        // The match against any platform's placeholder is exact and case-sensitive, and a match
        // becomes the placeholder of `platform`. So "TRADINGVIEW" read on WealthCharts becomes
        // "WEALTHCHARTS", while "tradingview" or "ES" stays as configured.
        if (configured == placeholderSymbol(candidate)) return placeholderSymbol(platform);
    }
    return configured;
}

}  // namespace halvex::ChartPlatformCatalog
