/*
 * Converts between UTC calendar dates and milliseconds since the epoch, and finds and reads the
 * yyyy-mm-dd hh:mm:ss timestamps in record text. findTimestamp and findDateOnly locate a match by
 * trying each hyphen as the first date hyphen and checking the four digits before it.
 * timestampMillis then reads the matched span back as digits and passes them to utcMillis, which
 * checks the calendar fields before doing the day-count arithmetic. fileClockMillis does the same
 * for separate date, hour and mm:ss.ffffff texts. fileDateFromName builds a date text and a
 * two-digit hour from a file name made of digits and ending in .log.
 */
#include "dates.h"

#include <charconv>

#include "js_text.h"
#include "varnel/parser.h"

namespace varnel::detail {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Counts days from 1970-01-01 to a proleptic Gregorian date using 400-year eras of 146097 days.
// Each year starts on March 1, so the leap day falls at the end of the year, and January and
// February count as months 10 and 11 of the year before. Example: 1970-01-01 gives y 1969, era 4,
// yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 is 0.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Floor division, so years before 0 still fall in the right era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil. It shifts day 0 to 0000-03-01, splits the count into era and day of
// era, then recovers the year of the era, the March-based day of the year and the month. Example:
// z 0 becomes 719468, which gives era 4, doe 135080, yoe 369, doy 306 and mp 10, so d is 1, m is 1
// and y is 1970.
void civilFromDays(int64_t z, int64_t &y, int &m, int &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// m must be 1-12, because kDays is indexed by m-1; utcMillis checks the month before it calls
// this.
int daysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[m - 1];
}

// Reads the bytes without checking them; callers confirm the shape first with digitsAt or dateAt.
int digitsValue(std::string_view s, size_t pos, size_t count) {
  int v = 0;
  for (size_t i = 0; i < count; ++i)
    v = v * 10 + (s[pos + i] - '0');
  return v;
}

// The bounds test comes before any byte is read, so a range that runs past the end gives false.
bool digitsAt(std::string_view s, size_t pos, size_t count) {
  if (pos + count > s.size())
    return false;
  for (size_t i = 0; i < count; ++i)
    if (!isAsciiDigit(s[pos + i]))
      return false;
  return true;
}

// Checks only the yyyy-mm-dd shape. Month and day values are left to utcMillis.
bool dateAt(std::string_view s, size_t pos) {
  return digitsAt(s, pos, 4) && pos + 10 <= s.size() && s[pos + 4] == '-' &&
         digitsAt(s, pos + 5, 2) && s[pos + 7] == '-' && digitsAt(s, pos + 8, 2);
}

// v must be 0-99 to give two digits.
void appendTwo(std::string &out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// Milliseconds from fraction digits: the first three, padded with zeros.
int fractionMillis(std::string_view digits) {
  // Example: "5" gives 500, and "123456" gives 123.
  int ms = 0;
  for (size_t i = 0; i < 3; ++i)
    ms = ms * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  return ms;
}

} // namespace

// millis is added without a range check. Example: 2024-02-29 12:00:00 gives 19782 days * 86400000
// + 43200000 = 1709208000000.
std::optional<int64_t> utcMillis(int64_t year, int month, int day, int hour, int minute, int second,
                                 int millis) {
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  return daysFromCivil(year, month, day) * kMsPerDay + hour * 3600000LL + minute * 60000LL +
         second * 1000LL + millis;
}

std::string utcDateOf(int64_t millis) {
  // Rounds the day count down for negative moments: -1 ms gives day -1, which is 1969-12-31, not
  // day 0.
  int64_t days = millis / kMsPerDay;
  if (millis % kMsPerDay < 0)
    --days;
  int64_t y;
  int m, d;
  civilFromDays(days, y, m, d);
  std::string out;
  char buf[24];
  // Adding 10000 and dropping the leading 1 pads the year to four digits: 987 becomes 10987,
  // written as 0987.
  if (y >= 0 && y <= 9999) {
    const auto r = std::to_chars(buf, buf + sizeof buf, y + 10000);
    out.append(buf + 1, r.ptr);
  } else { // extended years: sign and six digits, as toISOString writes them
    out += y < 0 ? '-' : '+';
    // The same trick with 1000000 gives six digits, so year -1 is written -000001.
    const auto r = std::to_chars(buf, buf + sizeof buf, (y < 0 ? -y : y) + 1000000);
    out.append(buf + 1, r.ptr);
  }
  out += '-';
  appendTwo(out, m);
  out += '-';
  appendTwo(out, d);
  // Keeps only the first ten characters, as slice(0, 10) does; an extended year such as
  // +010000-01-01 yields +010000-01.
  return out.substr(0, 10);
}

std::string utcHourOf(int64_t millis) {
  // Made non-negative so that moments before the epoch still give hours 00-23.
  int64_t inDay = millis % kMsPerDay;
  if (inDay < 0)
    inDay += kMsPerDay;
  std::string out;
  appendTwo(out, static_cast<int>(inDay / 3600000));
  return out;
}

std::optional<TimestampMatch> findTimestamp(std::string_view s) {
  const size_t n = s.size();
  for (size_t dash = s.find('-', 4); dash != std::string_view::npos && dash < n;
       dash = s.find('-', dash + 1)) {
    const size_t pos = dash - 4;
    if (!dateAt(s, pos))
      continue;
    size_t i = pos + 10;
    // A date at the very end of the text has no time after it, so the search moves on to the next
    // hyphen.
    if (i >= n)
      continue;
    // The separator is 'T' or one whitespace character of one to three bytes, such as a no-break
    // space; its length is kept in sepLen.
    size_t sep = (s[i] == 'T') ? 1 : whitespaceLengthAt(s, i);
    if (sep == 0)
      continue;
    i += sep;
    if (!(digitsAt(s, i, 2) && i + 8 <= n && s[i + 2] == ':' && digitsAt(s, i + 3, 2) &&
          s[i + 5] == ':' && digitsAt(s, i + 6, 2)))
      continue;
    i += 8;
    // A fraction needs at least one digit after the point or comma. Otherwise the match ends after
    // the seconds and the point is left out.
    if (i + 1 < n && (s[i] == '.' || s[i] == ',') && isAsciiDigit(s[i + 1])) {
      ++i;
      while (i < n && isAsciiDigit(s[i]))
        ++i;
    }
    // len runs from the year through the last fraction digit: "2024-01-02 03:04:05.678 x" gives
    // pos 0, len 23 and sepLen 1.
    return TimestampMatch{pos, i - pos, sep};
  }
  return std::nullopt;
}

std::optional<size_t> findDateOnly(std::string_view s) {
  for (size_t dash = s.find('-', 4); dash != std::string_view::npos; dash = s.find('-', dash + 1)) {
    if (dateAt(s, dash - 4))
      return dash - 4;
  }
  return std::nullopt;
}

std::optional<int64_t> timestampMillis(std::string_view s, const TimestampMatch &m) {
  const size_t p = m.pos;
  // t is where the hour starts. The fraction digits begin nine bytes later, after hh:mm:ss and its
  // point or comma.
  const size_t t = p + 10 + m.sepLen;
  const size_t fracStart = t + 9;
  std::string_view frac;
  // When the match ends at the seconds, frac stays empty and fractionMillis gives 0.
  if (fracStart <= p + m.len)
    frac = s.substr(fracStart, p + m.len - fracStart);
  return utcMillis(digitsValue(s, p, 4), digitsValue(s, p + 5, 2), digitsValue(s, p + 8, 2),
                   digitsValue(s, t, 2), digitsValue(s, t + 3, 2), digitsValue(s, t + 6, 2),
                   fractionMillis(frac));
}

std::optional<int64_t> fileClockMillis(std::string_view date, std::string_view hour,
                                       std::string_view timeStr) {
  // Every field's shape is checked before digitsValue reads any byte; calendar ranges are left to
  // utcMillis.
  if (date.size() != 10 || !dateAt(date, 0) || hour.size() != 2 || !digitsAt(hour, 0, 2) ||
      timeStr.size() != 12 || !digitsAt(timeStr, 0, 2) || timeStr[2] != ':' ||
      !digitsAt(timeStr, 3, 2) || timeStr[5] != '.' || !digitsAt(timeStr, 6, 6))
    return std::nullopt;
  // Only the first three of the six fraction digits count, so 12:34.567890 gives 567 ms.
  return utcMillis(digitsValue(date, 0, 4), digitsValue(date, 5, 2), digitsValue(date, 8, 2),
                   digitsValue(hour, 0, 2), digitsValue(timeStr, 0, 2), digitsValue(timeStr, 3, 2),
                   fractionMillis(timeStr.substr(6, 3)));
}

} // namespace varnel::detail

namespace varnel {

// Drops any directory part ending in / or \, then accepts only yyyymmddhh.log or yymmddhh.log,
// with the extension matched in any case. Any other name returns a default FileDateFromName.
// Example: logs/24031510.LOG gives date 2024-03-15 and hour 10.
FileDateFromName fileDateFromName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos)
    name = name.substr(slash + 1);
  FileDateFromName out;
  const size_t n = name.size();
  if (n != 12 && n != 14)
    return out;
  const std::string_view ext = name.substr(n - 4);
  if (!(ext[0] == '.' && detail::asciiLower(ext[1]) == 'l' && detail::asciiLower(ext[2]) == 'o' &&
        detail::asciiLower(ext[3]) == 'g'))
    return out;
  const std::string_view digits = name.substr(0, n - 4);
  if (!detail::allAsciiDigits(digits))
    return out;
  if (digits.size() == 10) {
    out.date = std::string(digits.substr(0, 4)) + "-" + std::string(digits.substr(4, 2)) + "-" +
               std::string(digits.substr(6, 2));
  } else {
    // Two-digit years are placed in the 2000s.
    out.date = "20" + std::string(digits.substr(0, 2)) + "-" + std::string(digits.substr(2, 2)) +
               "-" + std::string(digits.substr(4, 2));
  }
  out.hour = std::string(digits.substr(digits.size() - 2));
  return out;
}

} // namespace varnel
