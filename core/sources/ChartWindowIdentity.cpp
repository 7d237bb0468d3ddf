/*
 * Decides, from a listed source's type, bundle identifier, application name and window name,
 * whether chart watching applies to it. Two rules exist. The TradingView rule accepts windows of
 * the TradingView application, of any known browser or browser web app, or with "tradingview" or a
 * chart-like title. The WealthCharts rule accepts a WealthCharts identifier or name. Nothing here
 * looks at pixels or makes calls outside the process apart from ICU case folding.
 */
#include "core/sources/ChartWindowIdentity.h"

#include <array>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace halvex::ChartWindowIdentity {
namespace {

// The TradingView prefix is compared against the identifier as given, so case matters. The
// WealthCharts prefix is compared against lowercased text.
constexpr std::string_view tradingViewPrefix = "com.tradingview.";
constexpr std::string_view wealthChartsPrefix = "com.wealthcharts.";
constexpr std::string_view wealthChartsMarker = "wealthcharts";
constexpr std::string_view tradingViewMarker = "tradingview";

// The entries are lowercase because the lowercased identifier is compared to them exactly. A
// longer identifier such as "com.apple.safari.extension" does not match.
constexpr std::array<std::string_view, 14> browserBundleIds{
    "com.google.chrome",     "com.google.chrome.canary",
    "com.chromium.chromium", "com.apple.safari",
    "com.apple.safaritechnologypreview", "com.microsoft.edgemac",
    "org.mozilla.firefox",   "org.mozilla.firefoxdeveloperedition",
    "com.brave.browser",     "com.operasoftware.opera",
    "com.vivaldi.vivaldi",   "company.thebrowser.browser",
    "company.thebrowser.dia", "ai.perplexity.comet"};

// An installed web app's identifier extends these prefixes. "com.google.chrome." alone matches
// neither list.
constexpr std::array<std::string_view, 3> webAppPrefixes{"com.google.chrome.app.", "com.microsoft.edgemac.app.",
                                                         "com.brave.browser.app."};

// Full Unicode lower-casing, so names with non-ASCII letters still match.
std::string lowercased(const std::string& text) {
    std::string result;
    // Lower-casing with the root locale keeps the result the same whatever the user's language.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

bool isTradingViewApplication(const std::optional<std::string>& candidate) {
    if (!candidate || candidate->empty()) return false;
    // `bundleId` here is the namespace's TradingView constant, since the parameter is named
    // `candidate`.
    return *candidate == bundleId || candidate->starts_with(tradingViewPrefix);
}

bool isBrowserApplication(const std::optional<std::string>& candidate) {
    if (!candidate || candidate->empty()) return false;
    const auto lower = lowercased(*candidate);
    for (const auto browser : browserBundleIds) {
        if (lower == browser) return true;
    }
    for (const auto prefix : webAppPrefixes) {
        if (lower.starts_with(prefix)) return true;
    }
    return false;
}

bool isWealthChartsApplication(const std::optional<std::string>& candidate, const std::optional<std::string>& appName,
                               const std::optional<std::string>& name) {
    // Each present field is tried in turn and the first match wins. A field that is absent is
    // skipped.
    if (candidate && lowercased(*candidate).starts_with(wealthChartsPrefix)) return true;
    if (appName && contains(lowercased(*appName), wealthChartsMarker)) return true;
    if (name && contains(lowercased(*name), wealthChartsMarker)) return true;
    return false;
}

bool looksLikeChartTitle(const std::string& title) {
    // The title is searched as it is, without lowercasing. It must hold at least one of the two
    // arrows and a percent sign anywhere.
    return (contains(title, "\u25B2") || contains(title, "\u25BC")) && contains(title, "%");
}

bool isTradingViewWindow(const NativeCaptureSource& source) {
    // The type is lowercased, so "WINDOW" is accepted; a "screen" row never passes, whatever its
    // identifier or title.
    if (lowercased(source.type) != SourceType::window) return false;
    if (isTradingViewApplication(source.bundleId)) return true;
    // Any window of a browser qualifies, whatever page it shows.
    if (isBrowserApplication(source.bundleId)) return true;
    if (contains(lowercased(source.name), tradingViewMarker)) return true;
    return looksLikeChartTitle(source.name);
}

bool isEligibleWindow(const NativeCaptureSource& source) {
    if (lowercased(source.type) != SourceType::window) return false;
    // The WealthCharts rule is tried only when the TradingView rule has refused.
    return isTradingViewWindow(source) || isWealthChartsApplication(source.bundleId, source.appName, source.name);
}

}  // namespace halvex::ChartWindowIdentity
