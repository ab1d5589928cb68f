#pragma once
// Calendar arithmetic and the timestamps the record rules look for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::detail {

// Milliseconds since the epoch of a UTC date and time; none when it is not a valid calendar date
// and time (month 1-12, day within the month, hour 0-23, minute and second 0-59).
std::optional<int64_t> utcMillis(int64_t year, int month, int day, int hour, int minute, int second,
                                 int millis);
// yyyy-mm-dd of the UTC day of a moment (as Date.prototype.toISOString().slice(0, 10) gives it).
std::string utcDateOf(int64_t millis);
// Two-digit UTC hour of a moment.
std::string utcHourOf(int64_t millis);

// A timestamp: yyyy-mm-dd, one whitespace character or 'T', hh:mm:ss, optionally a point or a
// comma and digits. Finds the first one in `s`.
struct TimestampMatch {
  size_t pos = 0;
  size_t len = 0;
  size_t sepLen = 0; // byte length of the date-time separator
};
std::optional<TimestampMatch> findTimestamp(std::string_view s);
// First yyyy-mm-dd in `s`.
std::optional<size_t> findDateOnly(std::string_view s);
// The moment of a matched timestamp, milliseconds taken from the first three fraction digits.
std::optional<int64_t> timestampMillis(std::string_view s, const TimestampMatch &m);
// The moment of date text yyyy-mm-dd, two-digit hour and mm:ss.ffffff; none when malformed.
std::optional<int64_t> fileClockMillis(std::string_view date, std::string_view hour,
                                       std::string_view timeStr);

} // namespace varnel::detail
