#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// Standard Base64 (RFC 4648 alphabet "A-Za-z0-9+/"), both ways. Pure functions; safe from any
// thread.

// Encodes with padding and no line breaks.
std::string halvexBase64Encode(const std::uint8_t* bytes, std::size_t count);
inline std::string halvexBase64Encode(const std::vector<std::uint8_t>& bytes) {
    return halvexBase64Encode(bytes.data(), bytes.size());
}

// Decodes with or without "=" padding; nothing when any other character appears (white space,
// line breaks, the URL-safe "-_") or anything but "=" follows the first "=".
std::optional<std::vector<std::uint8_t>> halvexBase64Decoded(std::string_view text);

}  // namespace halvex
