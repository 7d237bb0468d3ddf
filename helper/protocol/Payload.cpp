/*
 * Typed readers over a request's payload object. Each reader looks the key up with find, checks
 * the JSONValue kind and range, and throws an invalid-payload error through fail with a message
 * that names the key. Absent keys yield the caller's default, except in requiredString and
 * epochSeconds, which reject them. roundedIntegerInRange separately turns a number already read
 * into a bounded integer.
 */
#include "helper/protocol/Payload.h"

#include <cmath>
#include <cstdlib>

#include "core/support/HalvexNativeError.h"
#include "core/support/ISO8601.h"
#include "core/support/UTF8.h"

namespace halvex {
namespace {

[[noreturn]] void fail(const std::string& message) { throw HalvexNativeError::invalidPayload(message); }

// A magnitude of at least 1e11 is read as milliseconds, so 1700000000000 becomes 1700000000
// seconds, while 1700000000 is kept as seconds.
double millisecondsAware(double value) { return std::fabs(value) >= 100'000'000'000.0 ? value / 1000.0 : value; }

// The whole text as a floating-point number, without leading or trailing characters.
std::optional<double> wholeTextAsNumber(const std::string& text) {
    // strtod would skip leading white space; a number text may have none at either end.
    if (text.empty() || halvexTrimmedText(text).size() != text.size()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12abc" leaves end short of the text's
    // end and is refused. Text such as "inf" gets through here and is refused later by the finite
    // check in epochSeconds.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

const JSONValue* Payload::find(const std::string& key) const {
    const auto entry = values.find(key);
    return entry == values.end() ? nullptr : &entry->second;
}

std::string Payload::requiredString(const std::string& key) const {
    const JSONValue* value = find(key);
    // Unlike string, this reader does not trim, so " " passes as a one-character text.
    if (!value || !value->string() || value->string()->empty()) fail(key + " must be a non-empty string.");
    return *value->string();
}

std::string Payload::string(const std::string& key, const std::string& defaultValue) const {
    const JSONValue* value = find(key);
    if (!value) return defaultValue;
    if (!value->string()) fail(key + " must be a non-empty string.");
    auto trimmed = halvexTrimmedText(*value->string());
    // Whitespace-only text is refused with the same message as a value that is not text at all.
    if (trimmed.empty()) fail(key + " must be a non-empty string.");
    return trimmed;
}

double Payload::number(const std::string& key, double defaultValue) const {
    const JSONValue* value = find(key);
    if (!value) return defaultValue;
    // Integer payload values arrive as doubles, so 3 passes, while the text "3" is refused.
    if (!value->number() || !std::isfinite(*value->number())) fail(key + " must be a finite number.");
    return *value->number();
}

bool Payload::boolean(const std::string& key, bool defaultValue) const {
    const JSONValue* value = find(key);
    if (!value) return defaultValue;
    if (!value->boolean()) fail(key + " must be true or false.");
    return *value->boolean();
}

double Payload::epochSeconds(const std::string& key) const {
    const JSONValue* value = find(key);
    if (!value) fail(key + " is required.");
    const std::string wrongForm = key + " must be an ISO-8601 date or Unix timestamp.";
    std::optional<double> number;
    if (value->number()) {
        number = *value->number();
    } else if (value->string()) {
        // Numeric text is tried before the date parser, so "1700000000" counts as a timestamp.
        // Only non-numeric text reaches halvexParseInternetDateTime, and a parsed date returns
        // directly, without the milliseconds rule.
        number = wholeTextAsNumber(*value->string());
        if (!number) {
            if (const auto instant = halvexParseInternetDateTime(*value->string())) return *instant;
            fail(wrongForm);
        }
    } else {
        fail(wrongForm);
    }
    // Numbers and numeric texts share this finite check and the milliseconds rule.
    if (!std::isfinite(*number)) fail(key + " must be finite.");
    return millisecondsAware(*number);
}

std::int64_t roundedIntegerInRange(double value, std::int64_t minimum, std::int64_t maximum,
                                   const std::string& rangeMessage) {
    const double rounded = std::round(value);
    // The range test is written negated so that NaN, for which both comparisons are false, also
    // fails. With round, 2.5 becomes 3 and -2.5 becomes -3.
    if (!(rounded >= static_cast<double>(minimum) && rounded <= static_cast<double>(maximum))) fail(rangeMessage);
    return static_cast<std::int64_t>(rounded);
}

}  // namespace halvex
