#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

#include "core/support/PlatformError.h"

namespace halvex::ffmpeg {

// The PlatformError domain of failures that FFmpeg reports.
inline constexpr const char* errorDomain = "FFmpeg";

// FFmpeg's description of an AVERROR code.
inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The AVERROR `code` that `context` (what was being done) returned, as "context: description".
inline PlatformError ffmpegError(int code, const std::string& context) {
    return PlatformError(errorDomain, code, context + ": " + errorText(code));
}

}  // namespace halvex::ffmpeg
