/*
 * Lists capturable displays and windows and resolves one chosen source into a capture filter and
 * output size, through the SourcePlatform. listSources first asks for on-screen content without
 * desktop windows. It turns displays and then windows into rows, dropping small, layered, own and
 * system-chrome windows, and sorts them. If that throws or yields nothing, it builds rows from
 * window metadata instead. Those rows are marked as not capturable, and it throws only when both
 * listings are empty. resolve finds the numeric id in the full content, builds the filter, scales
 * points to pixels and fits the size to the capture limits. thumbnail captures at a smaller
 * preview size from that and encodes it as JPEG.
 */
#include "core/sources/SourceCatalog.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "core/sources/ChartWindowIdentity.h"
#include "core/support/DetailedError.h"
#include "core/support/HalvexIdentity.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/NativeLog.h"
#include "core/support/UTF8.h"

namespace halvex {
namespace {

// Windows under 120 points on either side are left out of both listings.
constexpr double minimumWindowSide = 120;
constexpr double maximumCaptureSide = 3840;
// The limit on output pixels, applied after each side is capped at 3840.
constexpr double maximumCaptureArea = 9'437'184;  // 3072 x 3072
// Preview sides are kept at least this many pixels.
constexpr std::int64_t minimumPreviewSide = 64;
constexpr double previewJPEGQuality = 0.7;
constexpr const char* systemApplicationName = "System";
constexpr const char* unknownApplicationName = "Application";

constexpr const char* ownWindowMessage = "Halvex cannot record its own window.";
constexpr const char* unknownTypeMessage = "sourceType must be 'window' or 'screen'.";
constexpr const char* encodingFailedMessage = "Could not encode the source preview.";

// Windows of these applications belong to the system's own chrome and are never listed.
const std::set<std::string>& systemChrome() {
    // Compared exactly, with case, against a window owner's bundle identifier.
    static const std::set<std::string> identifiers{"com.apple.dock", "com.apple.notificationcenterui",
                                                   "com.apple.controlcenter", "com.apple.wallpaper.agent",
                                                   "com.apple.WindowManager"};
    return identifiers;
}

bool isOwnIdentifier(const std::string& bundleId, const std::set<std::string>& own) {
    // A window whose owner has no bundle identifier is never counted as one of our own.
    return !bundleId.empty() && own.count(bundleId) > 0;
}

std::string permissionState(bool granted, const char* yes, const char* no) { return granted ? yes : no; }

// std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t roundedHalfAwayFromZero(double value) { return static_cast<std::int64_t>(std::round(value)); }

// Drops an odd last unit and lifts anything below 3 to 2. For example 7 becomes 6, 3 becomes 2, 1
// becomes 2 and -3 becomes 2.
std::int64_t evenAtLeastTwo(std::int64_t value) {
    value -= value % 2;
    return value < 3 ? 2 : value;
}

bool isActiveOwner(const std::optional<std::int32_t>& owner, const std::optional<std::int32_t>& frontmost) {
    // Both values absent also count as equal, so an ownerless window is active when no frontmost
    // process is known.
    return owner == frontmost;
}

// `index` is 1-based and only feeds the "Screen N" fallback name. Display rows are always
// capturable, on screen and active.
NativeCaptureSource displayRow(const ShareableDisplay& display, std::size_t index) {
    NativeCaptureSource row;
    row.id = std::string(SourceType::screen) + ":" + std::to_string(display.displayId);
    row.type = SourceType::screen;
    row.name = SourceCatalog::displayName(display.name, index);
    row.appName = systemApplicationName;
    row.nativeId = display.displayId;
    row.x = display.frame.x;
    row.y = display.frame.y;
    row.width = display.width;
    row.height = display.height;
    row.displayId = display.displayId;
    row.isCapturable = true;
    row.isOnScreen = true;
    row.isActive = true;
    row.discovery = SourceDiscovery::screenCapture;
    return row;
}

std::string windowName(const std::optional<std::string>& title, const std::string& appName) {
    // Surrounding whitespace is trimmed. A missing or blank title becomes "<application> Window".
    auto name = title ? halvexTrimmedText(*title) : std::string();
    return name.empty() ? appName + " Window" : name;
}

NativeCaptureSource windowRow(const ShareableWindow& window, const std::vector<ShareableDisplay>& displays,
                              std::optional<std::int32_t> frontmostProcessId) {
    NativeCaptureSource row;
    row.id = std::string(SourceType::window) + ":" + std::to_string(window.windowId);
    row.type = SourceType::window;
    // A window without an owner is named under "Application" and has an empty bundle identifier.
    row.appName = window.owner ? window.owner->applicationName : unknownApplicationName;
    row.name = windowName(window.title, row.appName);
    row.bundleId = window.owner ? window.owner->bundleIdentifier : std::string();
    row.nativeId = window.windowId;
    row.x = window.frame.x;
    row.y = window.frame.y;
    // Width and height here are in points. resolve later replaces them with its pixel size.
    row.width = roundedHalfAwayFromZero(window.frame.width);
    row.height = roundedHalfAwayFromZero(window.frame.height);
    row.displayId = SourceCatalog::displayIdContaining(window.frame, displays);
    row.isCapturable = true;
    row.isOnScreen = window.isOnScreen;
    row.isActive = isActiveOwner(window.owner ? window.owner->processId : std::nullopt, frontmostProcessId);
    row.discovery = SourceDiscovery::screenCapture;
    return row;
}

// Only A to Z change. Bytes of multi-byte UTF-8 characters are all above 127 and pass unchanged.
std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Compares names as people read them: by the user's locale, ignoring letter case.
class CaseInsensitiveNameOrder {
public:
    CaseInsensitiveNameOrder() {
        UErrorCode status = U_ZERO_ERROR;
        // The C/POSIX locale maps to ICU's en_US_POSIX, whose order is by code point (capitals
        // first); people reading names expect the common order instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
        collator_.reset(icu::Collator::createInstance(locale, status));
        // If the collator cannot be made, less() falls back to a plain ASCII comparison.
        if (U_FAILURE(status)) collator_.reset();
        // Secondary strength treats base letters and accents as different but ignores case.
        if (collator_) collator_->setStrength(icu::Collator::SECONDARY);
    }
    bool less(const std::string& left, const std::string& right) const {
        if (!collator_) return lowercasedASCII(left) < lowercasedASCII(right);
        UErrorCode status = U_ZERO_ERROR;
        const auto order = collator_->compareUTF8(left, right, status);
        // A comparison error also falls back to the ASCII order instead of guessing.
        if (U_FAILURE(status)) return lowercasedASCII(left) < lowercasedASCII(right);
        // Names that are equal in this order are not less, so the stable sort keeps the listing's
        // order between them.
        return order == UCOL_LESS;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

}  // namespace

std::string SourceCatalog::processIdentityDescription() {
    auto identifier = HalvexIdentity::ownBundleIdentifier();
    // An empty identifier is replaced so that error messages still show one.
    if (identifier.empty()) identifier = "no-bundle-id";
    return identifier + " (" + HalvexIdentity::bundlePath() + ")";
}

std::pair<std::int64_t, std::int64_t> SourceCatalog::fittedDimensions(std::int64_t width, std::int64_t height) {
    // A non-positive width, or a height below 2, is treated as 1 before scaling.
    const double w = width <= 0 ? 1.0 : static_cast<double>(width);
    const double h = height < 2 ? 1.0 : static_cast<double>(height);
    // The factor never enlarges. For example, 5120x2880 gets 0.75 from the width and becomes
    // 3840x2160, which is 8,294,400 pixels and under the area limit.
    double factor = std::min({maximumCaptureSide / w, maximumCaptureSide / h, 1.0});
    const double area = (w * factor) * (h * factor);
    // For example, 3840x3840 keeps factor 1 but has 14,745,600 pixels. The factor becomes
    // sqrt(0.64) = 0.8, giving about 3072 per side before flooring and evening.
    if (area > maximumCaptureArea) factor *= std::sqrt(maximumCaptureArea / area);
    return {evenAtLeastTwo(static_cast<std::int64_t>(std::floor(w * factor))),
            evenAtLeastTwo(static_cast<std::int64_t>(std::floor(h * factor)))};
}

std::pair<std::int64_t, std::int64_t> SourceCatalog::thumbnailDimensions(std::int64_t outputWidth,
                                                                          std::int64_t outputHeight,
                                                                          std::int64_t maxWidth) {
    // The width is capped at maxWidth but never goes below 64, so a maxWidth of zero still gives
    // 64. For example, 1920x1080 with maxWidth 320 gives 320x180.
    std::int64_t width = std::max(std::min(outputWidth, maxWidth), minimumPreviewSide);
    // The max with 1 avoids dividing by zero for a zero width.
    const double ratio = static_cast<double>(outputHeight) / static_cast<double>(std::max<std::int64_t>(outputWidth, 1));
    std::int64_t height = roundedHalfAwayFromZero(ratio * static_cast<double>(width));
    // Very flat sources get a 64-pixel height instead of a sliver. For example, 1000x50 at width
    // 320 would be 16 high and becomes 64.
    if (height < minimumPreviewSide + 1) height = minimumPreviewSide;
    return {width - width % 2, height - height % 2};
}

std::vector<NativeCaptureSource> SourceCatalog::sortedSources(std::vector<NativeCaptureSource> sources) {
    const CaseInsensitiveNameOrder names;
    std::stable_sort(sources.begin(), sources.end(), [&](const NativeCaptureSource& a, const NativeCaptureSource& b) {
        // "screen" sorts before "window", so displays come first.
        if (a.type != b.type) return a.type < b.type;
        const bool aTradingView = a.bundleId == ChartWindowIdentity::bundleId;
        const bool bTradingView = b.bundleId == ChartWindowIdentity::bundleId;
        // Windows of the TradingView application come before other windows of the same type. The
        // identifier is compared exactly.
        if (aTradingView != bTradingView) return aTradingView;
        return names.less(a.name, b.name);
    });
    return sources;
}

std::optional<std::uint32_t> SourceCatalog::displayIdContaining(const SourceRect& frame,
                                                                const std::vector<ShareableDisplay>& displays) {
    // A display whose frame holds the window's centre, edges included, wins. On a shared edge the
    // earlier display in the list wins.
    const double centreX = frame.x + frame.width / 2;
    const double centreY = frame.y + frame.height / 2;
    for (const auto& display : displays) {
        const auto& d = display.frame;
        if (centreX >= d.x && centreX <= d.x + d.width && centreY >= d.y && centreY <= d.y + d.height) {
            return display.displayId;
        }
    }
    // Failing that, the display with the largest overlap wins. Starting at -1 means a window
    // touching no display still gets the first display; only an empty display list gives nullopt.
    std::optional<std::uint32_t> best;
    double bestArea = -1;
    for (const auto& display : displays) {
        const auto& d = display.frame;
        const double overlapWidth = std::max(0.0, std::min(frame.x + frame.width, d.x + d.width) - std::max(frame.x, d.x));
        const double overlapHeight =
            std::max(0.0, std::min(frame.y + frame.height, d.y + d.height) - std::max(frame.y, d.y));
        const double area = overlapWidth * overlapHeight;
        if (area > bestArea) {
            bestArea = area;
            best = display.displayId;
        }
    }
    return best;
}

std::string SourceCatalog::displayName(const std::optional<std::string>& name, std::size_t fallbackIndex) {
    // A missing or empty name becomes "Screen " followed by the 1-based position, for example
    // "Screen 2".
    if (name && !name->empty()) return *name;
    return "Screen " + std::to_string(fallbackIndex);
}

std::vector<NativeCaptureSource> SourceCatalog::screenCaptureSources(const ShareableContent& content,
                                                                     std::optional<std::int32_t> frontmostProcessId) {
    std::vector<NativeCaptureSource> rows;
    for (std::size_t index = 0; index < content.displays.size(); ++index) {
        rows.push_back(displayRow(content.displays[index], index + 1));
    }
    const auto own = HalvexIdentity::runtimeBundleIdentifiers();
    for (const auto& window : content.windows) {
        if (window.frame.width < minimumWindowSide || window.frame.height < minimumWindowSide) continue;
        // A window at any nonzero layer is dropped; only the normal window layer is listed.
        if (window.layer != 0) continue;
        const std::string bundleId = window.owner ? window.owner->bundleIdentifier : std::string();
        // A window with no owner has an empty identifier and so passes both checks.
        if (isOwnIdentifier(bundleId, own) || systemChrome().count(bundleId) > 0) continue;
        rows.push_back(windowRow(window, content.displays, frontmostProcessId));
    }
    return rows;
}

std::vector<NativeCaptureSource> SourceCatalog::metadataFallbackSources() const {
    const auto metadata = platform_->windowMetadata();
    if (!metadata) return {};
    std::vector<NativeCaptureSource> rows;
    if (metadata->displays) {
        for (std::size_t index = 0; index < metadata->displays->size(); ++index) {
            const auto& display = (*metadata->displays)[index];
            // The metadata display is repacked as a ShareableDisplay so that it gets the same id,
            // name and frame as a live display row.
            NativeCaptureSource row = displayRow({display.displayId, display.bounds, display.pixelsWide,
                                                  display.pixelsHigh, display.name},
                                                 index + 1);
            row.width = display.pixelsWide;
            row.height = display.pixelsHigh;
            row.isCapturable = false;
            row.discovery = SourceDiscovery::metadata;
            rows.push_back(std::move(row));
        }
    }
    const auto own = HalvexIdentity::runtimeBundleIdentifiers();
    const auto frontmost = platform_->frontmostProcessId();
    for (const auto& window : metadata->windows) {
        // A window that reports no layer is treated as layer 0.
        if (window.layer && *window.layer != 0) continue;
        // A row needs a window number, a non-empty owner name and bounds.
        if (!window.number || !window.ownerName || window.ownerName->empty() || !window.bounds) continue;
        if (window.bounds->width < minimumWindowSide || window.bounds->height < minimumWindowSide) continue;
        std::string bundleId;
        std::string applicationName;
        if (window.ownerProcessId) {
            // The bundle identifier comes only from looking up the owner process. If the process
            // is unknown, the identifier stays empty, the own-window and system-chrome filters
            // cannot drop the window, and the owner name becomes the application name.
            if (const auto application = platform_->runningApplication(*window.ownerProcessId)) {
                bundleId = application->bundleIdentifier;
                applicationName = application->applicationName;
            }
        }
        if (isOwnIdentifier(bundleId, own) || systemChrome().count(bundleId) > 0) continue;
        NativeCaptureSource row;
        row.id = std::string(SourceType::window) + ":" + std::to_string(*window.number);
        row.type = SourceType::window;
        row.appName = applicationName.empty() ? *window.ownerName : applicationName;
        row.name = windowName(window.name, row.appName);
        row.bundleId = bundleId;
        row.nativeId = *window.number;
        row.x = window.bounds->x;
        row.y = window.bounds->y;
        row.width = roundedHalfAwayFromZero(window.bounds->width);
        row.height = roundedHalfAwayFromZero(window.bounds->height);
        row.isCapturable = false;
        // The metadata rows are all marked on screen and not capturable.
        row.isOnScreen = true;
        row.isActive = isActiveOwner(window.ownerProcessId, frontmost);
        row.discovery = SourceDiscovery::metadata;
        rows.push_back(std::move(row));
    }
    return rows;
}

SourceCatalog::Listing SourceCatalog::listSources() const {
    std::exception_ptr failure;
    try {
        // The arguments ask to leave out desktop windows and to list only windows on screen.
        const auto content = platform_->shareableContent(true, true);
        auto rows = sortedSources(screenCaptureSources(content, platform_->frontmostProcessId()));
        // On success the listing has no message, and preflight is asked for only to report it.
        if (!rows.empty()) return {std::move(rows), SourceDiscovery::screenCapture, platform_->screenCapturePreflight(), {}};
        // An empty listing is stored as the failure instead of being thrown, so it takes the same
        // fallback path as an exception.
        failure = std::make_exception_ptr(HalvexNativeError::sourceNotFound(
            "ScreenCaptureKit returned no shareable windows or displays. Screen Recording reports " +
            permissionState(platform_->screenCapturePreflight(), "granted", "denied") + " for " +
            processIdentityDescription() + "."));
    } catch (...) {
        // Any exception counts, including one from frontmostProcessId or preflight.
        failure = std::current_exception();
    }
    const auto detail = halvexDetailedError(failure);
    const bool preflight = platform_->screenCapturePreflight();
    auto rows = sortedSources(metadataFallbackSources());
    const auto identity = processIdentityDescription();
    // The call throws only when the metadata listing is empty too. The message carries the
    // permission state and the first failure.
    if (rows.empty()) {
        throw HalvexNativeError::sourceNotFound(
            "ScreenCaptureKit could not enumerate sources and CoreGraphics returned nothing. Screen Recording is " +
            permissionState(preflight, "granted", "denied") + " for " + identity + ". Underlying error: " + detail);
    }
    halvexNativeLog("ScreenCaptureKit source enumeration failed (" + detail + "); returning " +
                    std::to_string(rows.size()) + " metadata-only sources.");
    // The Listing holds the rows, the discovery text, preflight and the message that explains why
    // the rows cannot be captured.
    return {std::move(rows), SourceDiscovery::metadataFallback, preflight,
            "ScreenCaptureKit could not list sources for " + identity + ": " + detail +
                ". These rows come from CoreGraphics window metadata and cannot be captured until Screen "
                "Recording is granted to Halvex Capture."};
}

// Takes the last non-empty colon-separated part as a decimal number. "window:42" gives 42 and
// "a:12:" gives 12. "screen:" has last part "screen" and so gives nullopt, as does an empty id.
std::optional<std::uint32_t> SourceCatalog::numericSourceId(const std::string& sourceId) {
    std::string last;
    std::size_t start = 0;
    while (start <= sourceId.size()) {
        const auto colon = sourceId.find(':', start);
        const auto end = colon == std::string::npos ? sourceId.size() : colon;
        if (end > start) last = sourceId.substr(start, end - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (last.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : last) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The value is checked after each digit, so it never exceeds about ten times the limit and
        // cannot wrap. For example, "4294967296" gives nullopt.
        if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

ResolvedCaptureSource SourceCatalog::resolve(const std::string& sourceType, const std::string& sourceId) const {
    // The full content, with off-screen and desktop windows, is fetched before the id is parsed,
    // so a platform error comes before any not-found error.
    const auto content = platform_->shareableContent(false, false);
    const auto number = numericSourceId(sourceId);
    if (!number) throw HalvexNativeError::sourceNotFound(sourceId);
    // The type is lowercased, so "Window" and "SCREEN" are accepted, and "display" counts as a
    // screen.
    const auto type = lowercasedASCII(sourceType);
    const auto own = HalvexIdentity::runtimeBundleIdentifiers();

    ResolvedCaptureSource resolved;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // Truncates the scaled points to pixels, lifting anything below 3 to 2. For example, scale 2
    // and 1439.5 points give 2879, which fittedDimensions later floors to 2878.
    const auto pixels = [](double scale, double points) {
        const auto size = static_cast<std::int64_t>(scale * points);
        return size < 3 ? std::int64_t{2} : size;
    };
    if (type == SourceType::window) {
        const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                         [&](const ShareableWindow& w) { return w.windowId == *number; });
        if (window == content.windows.end()) throw HalvexNativeError::sourceNotFound(sourceId);
        // Only our own windows are refused; a window without an owner can be resolved.
        if (window->owner && isOwnIdentifier(window->owner->bundleIdentifier, own)) {
            throw HalvexNativeError::invalidPayload(ownWindowMessage);
        }
        resolved.filter.kind = CaptureContentFilter::Kind::window;
        resolved.filter.windowId = window->windowId;
        resolved.filter.frame = window->frame;
        // A reported scale below 1 is raised to 1, so pixels are never fewer than points.
        const double scale = std::max(platform_->pixelScale(resolved.filter), 1.0);
        pixelWidth = pixels(scale, window->frame.width);
        pixelHeight = pixels(scale, window->frame.height);
        // The row gets its pixel size before fitting; the fitted size goes only to outputWidth and
        // outputHeight.
        resolved.source = windowRow(*window, content.displays, std::nullopt);
        resolved.source.width = pixelWidth;
        resolved.source.height = pixelHeight;
        resolved.source.isActive = true;
    } else if (type == SourceType::screen || type == "display") {
        const auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                          [&](const ShareableDisplay& d) { return d.displayId == *number; });
        if (display == content.displays.end()) throw HalvexNativeError::sourceNotFound(sourceId);
        resolved.filter.kind = CaptureContentFilter::Kind::display;
        resolved.filter.displayId = display->displayId;
        resolved.filter.frame = display->frame;
        // Every window of our own applications in the full content is excluded, whether on screen
        // or not.
        for (const auto& window : content.windows) {
            if (window.owner && isOwnIdentifier(window.owner->bundleIdentifier, own)) {
                resolved.filter.excludedWindowIds.push_back(window.windowId);
            }
        }
        const double scale = std::max(platform_->pixelScale(resolved.filter), 1.0);
        pixelWidth = pixels(scale, static_cast<double>(display->width));
        pixelHeight = pixels(scale, static_cast<double>(display->height));
        // The display is always named as if it were the first, so a nameless display is "Screen 1"
        // here whatever its position.
        resolved.source = displayRow(*display, 1);
    } else {
        throw HalvexNativeError::invalidPayload(unknownTypeMessage);
    }
    std::tie(resolved.outputWidth, resolved.outputHeight) = fittedDimensions(pixelWidth, pixelHeight);
    return resolved;
}

std::vector<std::uint8_t> SourceCatalog::thumbnail(const std::string& sourceType, const std::string& sourceId,
                                                   std::int64_t maxWidth) const {
    const auto resolved = resolve(sourceType, sourceId);
    // The preview size is derived from the fitted output size, not from the raw pixel size.
    const auto [width, height] = thumbnailDimensions(resolved.outputWidth, resolved.outputHeight, maxWidth);
    const auto image = platform_->captureImage(resolved.filter, static_cast<int>(width), static_cast<int>(height));
    // A missing image and an empty encoding both report the same message.
    if (!image) throw HalvexNativeError::invalidPayload(encodingFailedMessage);
    auto jpeg = platform_->encodeJPEG(*image, previewJPEGQuality);
    if (jpeg.empty()) throw HalvexNativeError::invalidPayload(encodingFailedMessage);
    return jpeg;
}

}  // namespace halvex
