/*
 * Renders a format's 32-bit code as four characters, most significant byte first, with unprintable
 * bytes shown as '?'.
 */
#include "core/media/PixelFormat.h"

namespace halvex {

std::string fourCharacterCode(PixelFormat format) {
    const auto code = static_cast<std::uint32_t>(format);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<char>((code >> shift) & 0xFF);
        text += byte >= 0x20 && byte < 0x7F ? byte : '?';
    }
    return text;
}

}  // namespace halvex
