/*
 * Turns FFmpeg error codes into text and into PlatformError values tagged with the FFmpeg domain.
 */
#include "core/media/ffmpeg/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace halvex::ffmpeg {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

PlatformError ffmpegError(int code, const std::string& context) {
    // For example, context "opening input" yields "opening input: " followed by FFmpeg's
    // description.
    return PlatformError(errorDomain, code, context + ": " + errorText(code));
}

}  // namespace halvex::ffmpeg
