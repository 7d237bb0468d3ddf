/*
 * Converts bytes to standard Base64 text and back. Encoding packs three input bytes into a 24-bit
 * group and emits four alphabet characters per group, padding a final one- or two-byte remainder
 * with "=". Decoding looks each character up in a table built at compile time from the same
 * alphabet. It then shifts six bits at a time into an accumulator and emits a byte whenever eight
 * bits have gathered.
 */
#include "core/support/Base64.h"

#include <array>

namespace halvex {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t notInAlphabet = -1;

// Each byte's six-bit value, or notInAlphabet.
constexpr std::array<std::int8_t, 256> sextets = [] {
    std::array<std::int8_t, 256> table{};
    // Every byte starts as notInAlphabet and only the 64 alphabet characters are overwritten with
    // their index, so "=" also maps to notInAlphabet.
    table.fill(notInAlphabet);
    for (std::size_t value = 0; value < alphabet.size(); ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<std::int8_t>(value);
    }
    return table;
}();

}  // namespace

std::string halvexBase64Encode(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    // Four characters per started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    text.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    // i + 2 < count stops before a partial group; with 5 bytes it runs once for bytes 0 to 2 and
    // leaves i = 3.
    for (; i + 2 < count; i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    // One leftover byte gives two characters and "=="; two give three characters and "=". The
    // single byte 0x4D makes group 0x4D0000, sextets 19 and 16, so "TQ==".
    if (i < count) {
        const std::uint32_t group = (bytes[i] << 16) | (i + 1 < count ? bytes[i + 1] << 8 : 0);
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < count ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> halvexBase64Decoded(std::string_view text) {
    const std::size_t padding = text.find('=');
    const std::string_view data = text.substr(0, padding);
    // Everything from the first "=" on must be "=", but their count is not checked, so the text
    // decodes the same with or without padding.
    if (padding != std::string_view::npos && text.find_first_not_of('=', padding) != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : data) {
        const std::int8_t value = sextets[static_cast<unsigned char>(c)];
        if (value == notInAlphabet) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // Each full 8 bits become a byte. "TQ" holds 12 bits, emits (1232 >> 4) & 0xFF = 0x4D and
        // keeps 4 bits, which are dropped at the end.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace halvex
