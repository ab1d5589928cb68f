// File date and hour, timestamps in the context and the application name.

#include <gtest/gtest.h>

#include "test_util.h"

using namespace varnel;

// Names carry eight (yy) or ten (yyyy) digits before a .log extension of any case, after an
// optional directory with either slash, and the two-digit year gains the prefix 20. Month and hour
// are not range-checked here, so 13 and 99 pass. Seven or nine digits, a leading letter, another
// extension or a trailing slash leave both fields empty.
TEST(FileDate, FromName) {
  struct Case {
    std::string name, date, hour;
  };
  const std::vector<Case> cases = {
      {"25011512.log", "2025-01-15", "12"},
      {"2025011512.log", "2025-01-15", "12"},
      {"2025011512.LOG", "2025-01-15", "12"},
      {"rphost_123/25011512.log", "2025-01-15", "12"},
      {"C:\\logs\\rphost_1\\25011512.Log", "2025-01-15", "12"},
      {"25131599.log", "2025-13-15", "99"},
      {"2501151.log", "", ""},
      {"x25011512.log", "", ""},
      {"250115123.log", "", ""},
      {"25011512.txt", "", ""},
      {"25011512.log/", "", ""},
      {"events.log", "", ""},
  };
  for (const auto &c : cases) {
    const FileDateFromName got = fileDateFromName(c.name);
    EXPECT_EQ(got.date, c.date) << c.name;
    EXPECT_EQ(got.hour, c.hour) << c.name;
  }
}

// Each case parses the same record under different file info. The expected dateTime is fullDate
// read as UTC in milliseconds, with the microseconds .831006 cut to 831. The date comes from
// fileDate when given, else from the name, else from lastModified, else from nowMs. The hour comes
// from the name, else from lastModified, else it is 00 when lastModified is missing or 0.
TEST(FileDate, ResolutionAndFileHour) {
  struct Case {
    const char *name;
    JournalFileInfo info;
    std::string dateStr, fullDate;
    std::optional<int64_t> dateTime;
  };
  // Where nowMs is 1.0 the expected date comes from the name or lastModified, so those cases also
  // show the clock going unused when a date is found there.
  auto info = [](std::string name, std::optional<double> modified, std::optional<double> now,
                 std::optional<std::string> fileDate = std::nullopt) {
    JournalFileInfo i;
    i.name = std::move(name);
    i.lastModified = modified;
    i.nowMs = now;
    i.fileDate = std::move(fileDate);
    return i;
  };
  const double march10at0705 = 1710054300000.0; // 2024-03-10 07:05 UTC
  const std::vector<Case> cases = {
      {"name gives date and hour", info("25011512.log", march10at0705, std::nullopt), "2025-01-15",
       "2025-01-15 12:45:31.831006", 1736945131831},
      {"fileDate wins, the hour still comes from the name",
       info("25011512.log", march10at0705, std::nullopt, "2024-12-31"), "2024-12-31",
       "2024-12-31 12:45:31.831006", 1735649131831},
      {"no date in the name: lastModified gives date and hour",
       info("events.log", march10at0705, 1.0), "2024-03-10", "2024-03-10 07:45:31.831006",
       1710056731831},
      {"seven digits fall through to lastModified", info("2501151.log", march10at0705, 1.0),
       "2024-03-10", "2024-03-10 07:45:31.831006", 1710056731831},
      {"no lastModified: today and hour 00", info("events.log", std::nullopt, march10at0705),
       "2024-03-10", "2024-03-10 00:45:31.831006", 1710031531831},
      {"lastModified 0 counts as missing", info("events.log", 0.0, march10at0705), "2024-03-10",
       "2024-03-10 00:45:31.831006", 1710031531831},
      {"unchecked month in the name gives no dateTime", info("25131512.log", std::nullopt, 1.0),
       "2025-13-15", "2025-13-15 12:45:31.831006", std::nullopt},
      {"fileDate not a date gives no dateTime",
       info("25011512.log", std::nullopt, 1.0, "15.01.2025"), "15.01.2025",
       "15.01.2025 12:45:31.831006", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the file info varies; the record's prefix fixes minutes, seconds and microseconds at
    // 45:31.831006.
    const JournalEvent e = testutil::parseOne("45:31.831006-1520,CALL,1", c.info);
    EXPECT_EQ(e.dateStr, c.dateStr);
    EXPECT_EQ(e.fullDate, c.fullDate);
    EXPECT_EQ(e.dateTime, c.dateTime);
  }
  // Minutes of the prefix above 59 are not a valid time.
  EXPECT_EQ(testutil::parseOne("75:31.831006-1,CALL,1").dateTime, std::nullopt);
}

// The record is an EXCP, so both Context and Descr are searched. A full timestamp sets fullDate as
// written, with T turned into a space and a tab kept. It sets dateTime with the fraction padded or
// cut to milliseconds (.12 gives 120, .123999 gives 123) but leaves dateStr on the file date. A
// date alone replaces dateStr and the date part of fullDate. The search is unanchored, an invalid
// day or hour 24 gives no dateTime, and the application name is searched only for a full
// timestamp.
TEST(FileDate, TimestampsInContextAndApplication) {
  struct Case {
    const char *name;
    std::string props;
    std::string dateStr, fullDate;
    std::optional<int64_t> dateTime;
  };
  const std::vector<Case> cases = {
      {"timestamp with a comma fraction", "Context='at 2025-01-15 12:00:01,123 x'", "2025-01-15",
       "2025-01-15 12:00:01,123", 1736942401123},
      {"T becomes a space, fraction padded to milliseconds", "Context=2025-01-15T12:00:01.12",
       "2025-01-15", "2025-01-15 12:00:01.12", 1736942401120},
      {"extra fraction digits dropped", "Context=2025-01-15 12:00:01.123999", "2025-01-15",
       "2025-01-15 12:00:01.123999", 1736942401123},
      {"another day keeps the file date in dateStr", "Context=2024-02-29\t00:00:00", "2025-01-15",
       "2024-02-29\t00:00:00", 1709164800000},
      {"31 February is not a date", "Context=2025-02-31 10:00:00", "2025-01-15",
       "2025-02-31 10:00:00", std::nullopt},
      {"hour 24 is not a time", "Context=2025-01-15 24:00:00", "2025-01-15", "2025-01-15 24:00:00",
       std::nullopt},
      {"month 13 is not a date", "Context=2025-13-01 00:00:00", "2025-01-15", "2025-13-01 00:00:00",
       std::nullopt},
      {"a point without digits is not part of it", "Context=2025-01-15 12:00:01.x", "2025-01-15",
       "2025-01-15 12:00:01", 1736942401000},
      {"a date alone changes dateStr only", "Context=on 2024-12-31 ok", "2024-12-31",
       "2024-12-31 12:45:31.831006", 1735649131831},
      {"the pattern is not anchored", "Context=12024-12-31", "2024-12-31",
       "2024-12-31 12:45:31.831006", 1735649131831},
      {"timestamp in the application name", "t:applicationName=App 2025-01-15 12:00:01",
       "2025-01-15", "2025-01-15 12:00:01", 1736942401000},
      {"date from the context, time from the application",
       "Context=2024-12-31,t:applicationName=2025-01-15T12:00:01", "2024-12-31",
       "2025-01-15 12:00:01", 1736942401000},
      {"no date-only rule for the application", "t:applicationName=2024-12-31", "2025-01-15",
       "2025-01-15 12:45:31.831006", 1736945131831},
      {"EXCP description is searched", "Descr='at 2025-01-15 12:00:01'", "2025-01-15",
       "2025-01-15 12:00:01", 1736942401000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const JournalEvent e = testutil::parseOne("45:31.831006-1520,EXCP,1," + c.props);
    EXPECT_EQ(e.dateStr, c.dateStr);
    EXPECT_EQ(e.fullDate, c.fullDate);
    EXPECT_EQ(e.dateTime, c.dateTime);
  }
}
