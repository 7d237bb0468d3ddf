/*
 * Works out which application owns an X window from its process id and its WM_CLASS instance and
 * class names. identify reads the process's command name from /proc and takes the display name
 * from the class name, then the command name, then the instance name. It takes the id from a
 * Flatpak sandbox first and from a fixed WM_CLASS table second, and leaves it empty otherwise.
 * Table lookups ignore ASCII case, and instance names of the form "crx_<id>" for three browsers
 * gain an ".app.<id>" suffix. Every /proc read treats a missing or unreadable file as empty text.
 */
#include "core/sources/x11/X11ApplicationIdentity.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "core/sources/ChartWindowIdentity.h"
#include "core/support/HalvexIdentity.h"

namespace halvex::x11::X11ApplicationIdentity {
namespace {

// ASCII-only and independent of locale: only A–Z move, by 32 ('A' 65 becomes 'a' 97), and UTF-8
// bytes pass unchanged.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// WM_CLASS values (lower case) of applications the chart and exclusion rules know, with the ids
// those rules use. Keep in step with the table in README.md.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> wellKnownClasses{{
    {"google-chrome", "com.google.chrome"},
    {"google-chrome-beta", "com.google.chrome"},
    {"google-chrome-unstable", "com.google.chrome.canary"},
    {"chromium", "com.chromium.chromium"},
    {"chromium-browser", "com.chromium.chromium"},
    {"firefox", "org.mozilla.firefox"},
    {"firefox-esr", "org.mozilla.firefox"},
    {"firefox-developer-edition", "org.mozilla.firefoxdeveloperedition"},
    {"firefoxdeveloperedition", "org.mozilla.firefoxdeveloperedition"},
    {"brave-browser", "com.brave.browser"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"microsoft-edge-beta", "com.microsoft.edgemac"},
    {"microsoft-edge-dev", "com.microsoft.edgemac"},
    {"opera", "com.operasoftware.opera"},
    {"vivaldi", "com.vivaldi.vivaldi"},
    {"vivaldi-stable", "com.vivaldi.vivaldi"},
    {"tradingview", ChartWindowIdentity::bundleId},
    {"halvex", HalvexIdentity::app},
    {"electron", "com.github.Electron"},
    {"brave", "com.brave.browser"},
}};

// Browsers whose installed web apps announce themselves with a "crx_<app id>" instance name.
constexpr std::array<std::string_view, 3> webAppBrowsers{"com.google.chrome", "com.microsoft.edgemac",
                                                         "com.brave.browser"};

// Exact match after lowercasing; the first matching entry in table order wins.
std::optional<std::string> lookUp(const std::string& name) {
    const auto lower = lowercased(name);
    for (const auto& [wmClass, identifier] : wellKnownClasses) {
        if (lower == wmClass) return std::string(identifier);
    }
    return std::nullopt;
}

// Returns "" when the file cannot be opened, so callers cannot tell a missing file from an empty
// one.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Needs at least one dot and only ASCII letters, digits, '.', '_' and '-': "org.example.App"
// passes, while "app" and "" fail.
bool isApplicationId(const std::string& text) {
    return !text.empty() && text.find('.') != std::string::npos &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
           });
}

}  // namespace

std::optional<std::string> wellKnownBundleIdentifier(const std::string& instanceName, const std::string& className) {
    // The class name is tried before the instance name, so a generic instance such as "Navigator"
    // still resolves through a known class.
    auto identifier = lookUp(className);
    if (!identifier) identifier = lookUp(instanceName);
    if (!identifier) return std::nullopt;
    // Needs more than the bare prefix and a browser id from webAppBrowsers: instance "crx_abcdef"
    // under such a class gives "<browser id>.app.abcdef", while other browsers keep their plain
    // id.
    if (instanceName.starts_with("crx_") && instanceName.size() > 4 &&
        std::find(webAppBrowsers.begin(), webAppBrowsers.end(), *identifier) != webAppBrowsers.end()) {
        return *identifier + ".app." + instanceName.substr(4);
    }
    return identifier;
}

std::optional<std::string> flatpakApplicationId(std::int32_t processId) {
    // Non-positive ids are rejected before any /proc path is built.
    if (processId <= 0) return std::nullopt;
    const std::string process = "/proc/" + std::to_string(processId);
    // The sandbox's metadata file names the application in its [Application] group.
    std::istringstream info(readFile(process + "/root/.flatpak-info"));
    bool inApplication = false;
    for (std::string line; std::getline(info, line);) {
        // Every group header resets the flag, so name= keys outside [Application] are ignored.
        if (line.starts_with("[")) inApplication = line == "[Application]";
        if (inApplication && line.starts_with("name=")) {
            const auto name = line.substr(5);
            // An invalid name does not end the search; later lines and the cgroup fallback are
            // still tried.
            if (isApplicationId(name)) return name;
        }
    }
    // Without access to the sandbox's root, its systemd scope still carries the id:
    // ".../app-flatpak-<id>-<number>.scope".
    const auto cgroup = readFile(process + "/cgroup");
    constexpr std::string_view marker = "app-flatpak-";
    // Only the first marker in the cgroup text is looked at.
    if (const auto start = cgroup.find(marker); start != std::string::npos) {
        const auto begin = start + marker.size();
        const auto end = cgroup.find(".scope", begin);
        if (end != std::string::npos) {
            const auto scope = cgroup.substr(begin, end - begin);
            // Only the final dash segment is removed, so ids that contain dashes survive:
            // "app-flatpak-org.x.My-App-1234.scope" gives "org.x.My-App".
            const auto dash = scope.rfind('-');
            const auto name = dash == std::string::npos ? scope : scope.substr(0, dash);
            if (isApplicationId(name)) return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> processName(std::int32_t processId) {
    if (processId <= 0) return std::nullopt;
    auto name = readFile("/proc/" + std::to_string(processId) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<ShareableApplication> identify(const std::optional<std::int32_t>& processId,
                                             const std::string& instanceName, const std::string& className) {
    // A process id whose /proc entry is gone or unreadable counts the same as no process id.
    const auto command = processId ? processName(*processId) : std::nullopt;
    // Gives nothing only when there is no live process and both WM_CLASS parts are empty; an
    // instance name alone is enough.
    if (!command && className.empty() && instanceName.empty()) return std::nullopt;
    ShareableApplication application;
    // The process id is kept only when its command name was read, so a process that has gone never
    // reaches the record.
    application.processId = command ? processId : std::nullopt;
    if (!className.empty()) {
        application.applicationName = className;
    } else if (command) {
        application.applicationName = *command;
    } else {
        application.applicationName = instanceName;
    }
    // The sandbox id wins over the table even when the class is well known; with neither,
    // bundleIdentifier stays "".
    if (const auto sandboxed = processId ? flatpakApplicationId(*processId) : std::nullopt) {
        application.bundleIdentifier = *sandboxed;
    } else if (const auto known = wellKnownBundleIdentifier(instanceName, className)) {
        application.bundleIdentifier = *known;
    }
    return application;
}

}  // namespace halvex::x11::X11ApplicationIdentity
