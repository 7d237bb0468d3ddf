#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "helper/commands/HelperEnvironment.h"
#include "helper/protocol/Payload.h"

namespace halvex::ChartImageCommands {

// "analyzeImage" and "diagnoseFrame": `path` (required text; relative to the helper's working
// directory) and `chartPlatform` (text, default "tradingview", parsed strictly), checked in that
// order; answers the ChartImageAnalysisResult of the image file.
nlohmann::json analyzeImage(const HelperEnvironment& environment, const Payload& payload);

// `path` made absolute against the working directory, with "." and ".." components resolved
// lexically (symbolic links are left to the file system).
std::string resolvedImagePath(const std::string& path);

}  // namespace halvex::ChartImageCommands
