/*
 * Formats seconds since the Unix epoch as UTC ISO 8601 text with milliseconds, and parses
 * date-time text with a zone back into epoch seconds. Formatting floors to whole milliseconds and
 * clamps to the range chrono's calendar can express. It then splits the instant into a civil date
 * and a time of day. Parsing walks the text once with a small cursor over fixed-width fields,
 * checks the date with chrono, then adds an optional fraction and subtracts the zone offset.
 */
#include "core/support/ISO8601.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace halvex {
namespace {

using Milliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

// chrono's calendar covers the years -32767 to 32767; instants outside are written as its ends.
constexpr Milliseconds earliestWritable{std::chrono::sys_days{std::chrono::year::min() / 1 / 1}};
// The last millisecond of 32767-12-31: the start of the following day, less 1 ms.
constexpr Milliseconds latestWritable =
    std::chrono::sys_days{std::chrono::year::max() / 12 / 31} + std::chrono::days{1} - std::chrono::milliseconds{1};

// Reads the text left to right; next() does no bounds check, so callers test with peek or
// nextIsDigit first.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Reads exactly count decimal digits into value, so "2023" gives 2023 and moves four places.
    // No sign is accepted, so parsed years run 0000 to 9999.
    bool digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= text_.size() || text_[position_] < '0' || text_[position_] > '9') return false;
            value = value * 10 + (text_[position_++] - '0');
        }
        return true;
    }
    bool literal(char expected) {
        if (position_ >= text_.size() || text_[position_] != expected) return false;
        ++position_;
        return true;
    }
    bool peek(char expected) const { return position_ < text_.size() && text_[position_] == expected; }
    bool atEnd() const { return position_ == text_.size(); }
    char next() { return text_[position_++]; }
    bool nextIsDigit() const { return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9'; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

double halvexEpochNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string halvexISO8601String(double epochSeconds) {
    using namespace std::chrono;
    // NaN and infinities write as the epoch itself.
    if (!std::isfinite(epochSeconds)) epochSeconds = 0;
    // Flooring, not rounding, keeps 946684799.9995 in 1999 and puts -0.0001 at .999 of the
    // previous second. The clamp keeps the int64 conversion and the calendar in range.
    const double count = std::clamp(std::floor(epochSeconds * 1000.0),
                                    static_cast<double>(earliestWritable.time_since_epoch().count()),
                                    static_cast<double>(latestWritable.time_since_epoch().count()));
    const Milliseconds instant{milliseconds{static_cast<std::int64_t>(count)}};
    // Flooring to days keeps the time of day non-negative before 1970: -1000 ms gives day -1 and
    // 86399000 ms into it, so 23:59:59.000.
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{instant - day};
    // Zero padding puts a negative year's minus sign inside the width, so year -1 writes as
    // "-001"; years past 9999 use more digits.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::optional<double> halvexParseInternetDateTime(std::string_view text) {
    Cursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.digits(4, year) || !cursor.literal('-') || !cursor.digits(2, month) || !cursor.literal('-') ||
        !cursor.digits(2, day) || !cursor.literal('T') || !cursor.digits(2, hour) || !cursor.literal(':') ||
        !cursor.digits(2, minute) || !cursor.literal(':') || !cursor.digits(2, second)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // A second of 60 is allowed and simply added, so 23:59:60 lands on the next day's first
    // second.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    double fraction = 0;
    if (cursor.literal('.')) {
        if (!cursor.nextIsDigit()) return std::nullopt;
        // The digits are read as a decimal after "0.", so any number of them works: ".250" gives
        // 0.25.
        std::string digits = "0.";
        while (cursor.nextIsDigit()) digits += cursor.next();
        fraction = std::strtod(digits.c_str(), nullptr);
    }
    int offsetSeconds = 0;
    if (cursor.literal('Z')) {
    } else if (cursor.peek('+') || cursor.peek('-')) {
        const int sign = cursor.next() == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!cursor.digits(2, offsetHours)) return std::nullopt;
        // The colon is optional, so "+02:00" and "-0200" both read as two plus two digits.
        cursor.literal(':');
        if (!cursor.digits(2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        // +02:00 gives 7200, which is subtracted below, so 00:13:20+02:00 is 22:13:20 UTC.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (!cursor.atEnd()) return std::nullopt;
    // Days from the epoch to the date: 2000-02-29 is 11016 days, 951782400 seconds.
    const auto days = std::chrono::sys_days{date}.time_since_epoch().count();
    const double seconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second - offsetSeconds;
    // The fraction is added even before 1970: 23:59:59.250 on 1969-12-31 is -1 + 0.25 = -0.75.
    return seconds + fraction;
}

}  // namespace halvex
