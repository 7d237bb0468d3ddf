#pragma once

#include <string>

#include "core/support/PlatformError.h"

namespace halvex::ffmpeg {

// The PlatformError domain of failures that FFmpeg reports.
inline constexpr const char* errorDomain = "FFmpeg";

// FFmpeg's description of an AVERROR code.
std::string errorText(int code);

// The AVERROR `code` that `context` (what was being done) returned, as "context: description".
PlatformError ffmpegError(int code, const std::string& context);

}  // namespace halvex::ffmpeg
