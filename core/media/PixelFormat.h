#pragma once

#include <cstdint>
#include <string>

namespace halvex {

// How the bytes of one pixel are laid out. The values are four-character codes, as capture sources
// report them, so an unknown format can still be named in a message.
enum class PixelFormat : std::uint32_t {
    bgra = 0x42475241,  // 'BGRA': bytes B, G, R, A (the fourth byte may be undefined)
    rgba = 0x52474241,  // 'RGBA': bytes R, G, B, A (readers never look at the fourth byte)
    grey = 0x4C303038,  // 'L008': one luminance byte
};

// Bytes per pixel: 4 for the colour formats, 1 for grey, 0 for a value outside the enumeration.
constexpr int bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::bgra:
    case PixelFormat::rgba: return 4;
    case PixelFormat::grey: return 1;
    }
    return 0;
}

// The four-character code as text ("BGRA"), with unprintable bytes as '?'.
std::string fourCharacterCode(PixelFormat format);

}  // namespace halvex
