/*
 * Resolves an image path to an absolute, lexically normalised path and runs the chart-platform
 * analysis on that file. The analysis uses the environment's text recogniser and a resampling grey
 * scaler, and the result comes back as JSON. Payload errors are raised before the recogniser is
 * checked.
 */
#include "helper/commands/ChartImageCommands.h"

#include <filesystem>

#include "core/chart/reading/ResamplingGreyImageScaler.h"
#include "core/chart/records/ChartPlatform.h"
#include "core/chart/runtime/ChartPlatformAnalysis.h"
#include "core/support/HalvexNativeError.h"

namespace halvex::ChartImageCommands {

std::string resolvedImagePath(const std::string& path) {
    // A NUL would cut the path short in every system call: the file asked for cannot exist.
    if (path.find('\0') != std::string::npos) throw HalvexNativeError::invalidPayload("Image path does not exist.");
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and any failure is turned into
    // the same invalid-payload message as a missing file.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) throw HalvexNativeError::invalidPayload("Image path does not exist.");
    // This is purely textual and never touches the disk: with a working directory of /home/u,
    // "charts/../a.png" becomes "/home/u/a.png".
    return absolute.lexically_normal().string();
}

nlohmann::json analyzeImage(const HelperEnvironment& environment, const Payload& payload) {
    const std::string path = payload.requiredString("path");
    const ChartPlatformSetting setting = chartPlatformSettingStrict(payload.string("chartPlatform", "tradingview"));
    const std::string resolved = resolvedImagePath(path);
    // This check follows the payload checks, so a build without a recogniser still reports a bad
    // path or platform first.
    if (!environment.textRecognizer) {
        throw HalvexNativeError::invalidPayload("Chart images cannot be read: this helper has no text recogniser.");
    }
    const ResamplingGreyImageScaler scaler;
    return toJSON(ChartPlatformAnalysis::analyzeImage(resolved, setting, {*environment.textRecognizer, scaler}));
}

}  // namespace halvex::ChartImageCommands
