/*
 * Checks formatting across leap days, century rules, instants before 1970, years outside four
 * digits, and non-finite or huge inputs. It then checks parsing against accepted and refused forms
 * with their expected epoch seconds. Each table is checked case by case, with the input streamed
 * into the failure message.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/support/ISO8601.h"

namespace halvex {
namespace {

TEST(ISO8601String, WritesUTCWithMilliseconds) {
    EXPECT_EQ(halvexISO8601String(0), "1970-01-01T00:00:00.000Z");
    // 0.1234 s floors to 123 ms.
    EXPECT_EQ(halvexISO8601String(1'700'000'000.1234), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(halvexISO8601String(951'782'400.999), "2000-02-29T00:00:00.999Z");
    // -0.5 s is 500 ms into the last second of 1969, not a negative field.
    EXPECT_EQ(halvexISO8601String(-0.5), "1969-12-31T23:59:59.500Z");
}

TEST(ISO8601String, CountsLeapDaysYearBoundariesAndInstantsBefore1970) {
    // 1709164800 / 86400 = 19782 days after 1970, which is 2024-02-29. Year 0 and negative years
    // follow the proleptic calendar, and year -1 prints as "-001" through the four-wide zero
    // padding.
    const std::pair<double, const char*> cases[] = {
        {1'709'164'800, "2024-02-29T00:00:00.000Z"},
        {1'709'251'199.999, "2024-02-29T23:59:59.999Z"},
        {-2'203'891'200, "1900-03-01T00:00:00.000Z"},   // 1900 is not a leap year
        {946'684'799.9995, "1999-12-31T23:59:59.999Z"},  // milliseconds round down, never into the next year
        {946'684'800, "2000-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.000Z"},
        {-0.0001, "1969-12-31T23:59:59.999Z"},
        {-86'400, "1969-12-31T00:00:00.000Z"},
        {-2'208'988'800, "1900-01-01T00:00:00.000Z"},
        {-62'167'219'200, "0000-01-01T00:00:00.000Z"},
        {-62'167'219'201, "-001-12-31T23:59:59.000Z"},
        {253'402'300'799.999, "9999-12-31T23:59:59.999Z"},
        {253'402'300'800, "10000-01-01T00:00:00.000Z"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(halvexISO8601String(seconds), text) << seconds;
}

TEST(ISO8601String, WritesImpossibleInstantsAsTheCalendarsEnds) {
    // NaN and infinity both fall back to zero seconds.
    EXPECT_EQ(halvexISO8601String(std::numeric_limits<double>::quiet_NaN()), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(halvexISO8601String(std::numeric_limits<double>::infinity()), "1970-01-01T00:00:00.000Z");
    // Huge values clamp to the first or last writable millisecond.
    EXPECT_EQ(halvexISO8601String(1e300), "32767-12-31T23:59:59.999Z");
    EXPECT_EQ(halvexISO8601String(-1e300), "-32767-01-01T00:00:00.000Z");
}

TEST(InternetDateTime, ParsesTheAcceptedFormsAndRefusesOthers) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Offsets are subtracted, so 00:13:20 at +02:00 and 20:13:20 at -0200 both equal 22:13:20 UTC.
    // Impossible dates, hour 24, a space for "T", a missing zone, a dot without digits and
    // trailing text are refused.
    const Case cases[] = {
        {"2023-11-14T22:13:20Z", 1'700'000'000.0},
        {"2023-11-14T22:13:20.250Z", 1'700'000'000.25},
        {"2023-11-15T00:13:20+02:00", 1'700'000'000.0},
        {"2023-11-14T20:13:20-0200", 1'700'000'000.0},
        {"2000-02-29T00:00:00Z", 951'782'400.0},
        {"2024-02-29T23:59:59Z", 1'709'251'199.0},
        {"1999-12-31T23:59:60Z", 946'684'800.0},  // a leap second runs into the next day
        {"2000-01-01T01:00:00+01:00", 946'684'800.0},
        {"1969-12-31T23:59:59Z", -1.0},
        {"1969-12-31T23:59:59.250Z", -0.75},
        {"1900-03-01T00:00:00Z", -2'203'891'200.0},
        {"0000-01-01T00:00:00Z", -62'167'219'200.0},
        {"9999-12-31T23:59:59Z", 253'402'300'799.0},
        {"1900-02-29T00:00:00Z", std::nullopt},
        {"2023-04-31T00:00:00Z", std::nullopt},
        {"2023-00-10T00:00:00Z", std::nullopt},
        {"2023-13-10T00:00:00Z", std::nullopt},
        {"2023-01-00T00:00:00Z", std::nullopt},
        {"2023-01-01T24:00:00Z", std::nullopt},
        {"2023-11-14 22:13:20Z", std::nullopt},
        {"2023-11-14T22:13:20", std::nullopt},
        {"2023-11-14T22:13:20.Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2023-11-14T22:13:20Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& item : cases) {
        const auto parsed = halvexParseInternetDateTime(item.text);
        // ASSERT stops at the first case whose presence differs, so the dereference below runs
        // only when both have a value.
        ASSERT_EQ(parsed.has_value(), item.seconds.has_value()) << item.text;
        if (parsed) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so fractions read through
            // strtod need not match bit for bit.
            EXPECT_DOUBLE_EQ(*parsed, *item.seconds) << item.text;
        }
    }
}

}  // namespace
}  // namespace halvex
