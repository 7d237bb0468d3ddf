/*
 * Checks the UTF-8 helpers and the Base64 codec against tables of inputs and expected results. For
 * UTF-8 it checks validity, repair, trimming and upper-casing. For Base64 it checks padded
 * encoding, decoding that accepts missing or extra padding but refuses other characters, and round
 * trips over the full range of byte values.
 */
#include <gtest/gtest.h>

#include "core/support/Base64.h"
#include "core/support/UTF8.h"

namespace halvex {
namespace {

// These are the bytes halvexRepairedUTF8 inserts for each ill-formed subpart.
const std::string replacement = "\xEF\xBF\xBD";

// It builds the expected output for inputs that need several replacements.
std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

TEST(UTF8, ValidatesAndRepairsOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string repaired;
    };
    // Each case gives the input, whether it is valid, and its repaired form. For valid inputs the
    // repaired form equals the input.
    const Case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x93\x88", true, "\xF0\x9F\x93\x88"},
        {"\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},                       // U+FFFF is a noncharacter, not an error
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},               // U+10FFFF, the last code point
        {"a\xFF" "b", false, "a" + replacement + "b"},
        {"\xC0\xAF", false, repeated(replacement, 2)},                // overlong "/"
        {"\xED\xA0\x80", false, repeated(replacement, 3)},            // surrogate
        {"\xF4\x90\x80\x80", false, repeated(replacement, 4)},        // above U+10FFFF
        {"\xE2\x82", false, replacement},                             // truncated: one maximal subpart
        {"\xF0\x9F\x93" "x", false, replacement + "x"},               // truncated before ASCII
        {"\xE2\x82\xE2\x82\xAC", false, replacement + "\xE2\x82\xAC"},  // truncated, then a whole euro sign
        {"\x80\xBF", false, repeated(replacement, 2)},                // stray continuation bytes
    };
    for (const auto& item : cases) {
        EXPECT_EQ(halvexIsValidUTF8(item.bytes), item.valid) << item.bytes;
        EXPECT_EQ(halvexRepairedUTF8(item.bytes), item.repaired) << item.bytes;
        // Whatever the input, repaired text must pass the validator.
        EXPECT_TRUE(halvexIsValidUTF8(halvexRepairedUTF8(item.bytes))) << item.bytes;
    }
}

TEST(UTF8, TrimsUnicodeWhiteSpaceAndLineBreaksOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0" "BTCUSD\xE2\x80\xA8", "BTCUSD"},                 // NBSP, LINE SEPARATOR
        {"\xC2\x85x\xE2\x80\xA9", "x"},                               // NEL, PARAGRAPH SEPARATOR
        {"\xE3\x80\x80\xE2\x80\x89x\xE2\x80\xAF", "x"},               // ideographic, thin, narrow no-break
        {"x \xE2\x80\x83 y", "x \xE2\x80\x83 y"},                     // inside the text it stays
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},   // zero width space and BOM are not white space
        {"\x1F" "x", "\x1F" "x"},                                     // nor the unit separator
        {" \xFF x \xFE ", "\xFF x \xFE"},                             // ill-formed bytes stay as they are
        {" \xE2\x80 ", "\xE2\x80"},
    };
    // Only leading and trailing White_Space code points go. Anything else, ill-formed bytes
    // included, marks where the kept range begins or ends.
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(halvexTrimmedText(text), trimmed) << text;
}

// This turns a string into unsigned bytes, the type the Base64 functions take and return.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(UTF8, UppercasesEveryScriptAndRepairsBrokenBytes) {
    EXPECT_EQ(halvexUppercased("es1!"), "ES1!");
    // Simple case mapping has no single-code-point upper case for ß, so it stays as it is.
    EXPECT_EQ(halvexUppercased("dax €5 straße"), "DAX €5 STRAßE");
    // The stray byte is replaced before upper-casing, so the output is valid UTF-8.
    EXPECT_EQ(halvexUppercased("ñq\xFF"), "ÑQ\xEF\xBF\xBD");
    EXPECT_EQ(halvexUppercased(""), "");
}

TEST(Base64, EncodesWithPaddingAndDecodesItBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {std::string("\0\x10\x83", 3), "ABCD"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(halvexBase64Encode(bytesOf(plain)), encoded) << plain;
        EXPECT_EQ(halvexBase64Decoded(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64, DecodesWithoutPaddingAndRefusesAnyOtherCharacter) {
    // Missing or extra trailing '=' is accepted. Whitespace, data after padding, a NUL or any byte
    // outside the standard alphabet rejects the whole input.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Zg", "f"},
        {"Zm8", "fo"},
        {"Zg=", "f"},
        {"Zg===", "f"},
        {"=", ""},
        {"Zm9v YmFy", std::nullopt},
        {"Zm9v\n", std::nullopt},
        {"Zg=a", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"-_8=", std::nullopt},  // URL-safe alphabet
        {std::string("Zg\0=", 4), std::nullopt},
        {"Zm\xC3\xA9", std::nullopt},
    };
    for (const auto& [encoded, plain] : cases) {
        const auto decoded = halvexBase64Decoded(encoded);
        // ASSERT stops this case before the optional is dereferenced when it is empty.
        ASSERT_EQ(decoded.has_value(), plain.has_value()) << encoded;
        if (plain) {
            EXPECT_EQ(*decoded, bytesOf(*plain)) << encoded;
        }
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    std::vector<std::uint8_t> bytes(256);
    // The bytes count down from 255 to 0, so the full 256-byte prefix holds every value.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
    // Lengths 250 to 256 cover remainders 1, 2 and 0 mod 3, so every padding form is exercised.
    for (std::size_t length = 250; length <= bytes.size(); ++length) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(halvexBase64Decoded(halvexBase64Encode(prefix)), prefix) << length;
    }
}

}  // namespace
}  // namespace halvex
