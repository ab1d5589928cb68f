// The journal generator: determinism, layout, sizes, line breaks and BOM, and the record mix as
// the engine reads it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "cli_test_support.h"
#include "journal_generator.h"
#include "varnel/noise.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

using test::readFile;
using test::TempDir;

// The bytes are decoded lossily and then parsed under a file name shaped like the generator's hour
// file names.
std::vector<JournalEvent> parseBack(const std::string &bytes, const std::string &name) {
  JournalFileInfo info;
  info.name = name;
  return parseJournalText(decodeUtf8Lossy(bytes), info);
}

// The same seed must give the same text. A different seed, or the manager variant with the same
// seed, must give different text.
TEST(JournalGenerator, SameSeedSameBytesOtherSeedOtherBytes) {
  const std::string a = generateJournalText(7, 300000);
  EXPECT_EQ(a, generateJournalText(7, 300000));
  EXPECT_NE(a, generateJournalText(8, 300000));
  EXPECT_NE(a, generateJournalText(7, 300000, /*rmngr=*/true));

  TempDir first, second;
  GeneratorOptions options;
  options.seed = 42;
  options.totalBytes = 1 << 20;
  options.processes = 2;
  options.hours = 2;
  options.outDir = first.path();
  const GenerateResult one = generateJournal(options);
  options.outDir = second.path();
  const GenerateResult two = generateJournal(options);
  ASSERT_TRUE(one.ok) << one.error;
  ASSERT_TRUE(two.ok) << two.error;
  // Files are compared pairwise in the returned order, so both runs must list the same relative
  // paths in the same order.
  ASSERT_EQ(one.files.size(), two.files.size());
  for (size_t i = 0; i < one.files.size(); ++i) {
    ASSERT_EQ(one.files[i].relativePath, two.files[i].relativePath);
    EXPECT_EQ(readFile(first / one.files[i].relativePath),
              readFile(second / two.files[i].relativePath))
        << one.files[i].relativePath;
  }
}

TEST(JournalGenerator, FolderLayoutHourNamesAndSizes) {
  struct Case {
    uint64_t bytes;
    int processes;
    int hours;
    const char *start;
    std::vector<std::string> names;
  };
  // The cases cross a year boundary and a leap day. 2024-12-31T22 plus four hours runs to
  // 2025-01-01T01, and 2024-02-28T23 moves on to 2024-02-29 because 2024 is a leap year.
  const Case cases[] = {
      {256 << 10, 1, 1, "2025-01-15T10", {"25011510.log"}},
      {2 << 20,
       3,
       4,
       "2024-12-31T22",
       {"24123122.log", "24123123.log", "25010100.log", "25010101.log"}},
      {1 << 20, 2, 2, "2024-02-28T23", {"24022823.log", "24022900.log"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    TempDir dir;
    GeneratorOptions options;
    options.outDir = dir.path();
    options.totalBytes = c.bytes;
    options.processes = c.processes;
    options.hours = c.hours;
    options.start = *parseHourStamp(c.start);
    const GenerateResult result = generateJournal(options);
    ASSERT_TRUE(result.ok) << result.error;

    std::map<std::string, std::vector<std::string>> folders;
    uint64_t onDisk = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file())
        continue;
      const auto relative = std::filesystem::relative(entry.path(), dir.path());
      folders[relative.parent_path().string()].push_back(relative.filename().string());
      onDisk += entry.file_size();
    }
    // One folder per worker process plus one manager folder.
    ASSERT_EQ(folders.size(), static_cast<size_t>(c.processes + 1));
    int rphost = 0, rmngr = 0;
    const std::regex folderName("(rphost|rmngr)_[0-9]+");
    for (auto &[folder, names] : folders) {
      EXPECT_TRUE(std::regex_match(folder, folderName)) << folder;
      (folder.rfind("rphost_", 0) == 0 ? rphost : rmngr)++;
      std::sort(names.begin(), names.end());
      // Every folder must hold the same hour files, sorted here because directory iteration order
      // is unspecified.
      EXPECT_EQ(names, c.names) << folder;
    }
    EXPECT_EQ(rphost, c.processes);
    EXPECT_EQ(rmngr, 1);
    // Files end on whole records, so the total overshoots by less than one record per file.
    EXPECT_EQ(onDisk, result.bytes);
    // With 16 files in the second case, the total must fall between 2 MiB minus 1024 bytes and 2
    // MiB plus 65536 bytes.
    EXPECT_GE(result.bytes, c.bytes - 64 * result.files.size());
    EXPECT_LE(result.bytes, c.bytes + 4096 * result.files.size());
  }
}

TEST(JournalGenerator, LineBreaksAndByteOrderMarkOptions) {
  // The plain text, with LF line breaks and no BOM, is the reference that every variant must parse
  // back to.
  const std::string plain = generateJournalText(3, 200000);
  const std::vector<JournalEvent> reference = parseBack(plain, "25011510.log");
  ASSERT_FALSE(reference.empty());
  struct Case {
    bool crlf, bom;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "crlf=" << c.crlf << " bom=" << c.bom);
    const std::string text = generateJournalText(3, 200000, false, c.crlf, c.bom);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0) == 0, c.bom);
    const size_t lf = std::count(text.begin(), text.end(), '\n');
    const size_t cr = std::count(text.begin(), text.end(), '\r');
    // The line count never changes with the line-break option, and CRLF adds exactly one CR per
    // LF. The follow-up check confirms that the first LF sits right after a CR.
    EXPECT_EQ(lf, static_cast<size_t>(std::count(plain.begin(), plain.end(), '\n')));
    EXPECT_EQ(cr, c.crlf ? lf : 0u);
    if (c.crlf)
      EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);

    // Equal ids and raw text show that neither the CR nor the BOM leaks into parsed records.
    const std::vector<JournalEvent> events = parseBack(text, "25011510.log");
    ASSERT_EQ(events.size(), reference.size());
    for (size_t i = 0; i < events.size(); ++i) {
      ASSERT_EQ(events[i].eventId, reference[i].eventId);
      ASSERT_EQ(events[i].rawLog, reference[i].rawLog);
    }
  }
}

TEST(JournalGenerator, RecordMixReadBackByTheEngine) {
  struct Case {
    const char *name;
    double share;
    double tolerance;
  };
  // 12 MiB yields well over 10000 records, enough for the share tolerances below to hold.
  const std::string text = generateJournalText(11, 12 << 20);
  const std::vector<JournalEvent> events = parseBack(text, "25011510.log");
  ASSERT_GT(events.size(), 10000u);

  std::map<std::string, uint64_t> kinds;
  std::set<std::string> users;
  uint64_t multiLineContext = 0, doubledQuoteSql = 0;
  for (const JournalEvent &e : events) {
    EXPECT_TRUE(e.parseErrors.empty()) << e.rawLog;
    users.insert(e.user);
    if (e.context.find('\n') != std::string::npos)
      ++multiLineContext;
    if (e.sql.find("''") != std::string::npos || e.sql.find("\"\"") != std::string::npos)
      ++doubledQuoteSql;
    const std::string &n = e.eventName;
    // The kinds split records the way the noise filter does: TLOCK by whether anyone waits,
    // DBMSSQL at the 1-second mark, SDBL by function, EXCP by whether it is lock-related.
    if (n == "TLOCK")
      ++kinds[e.waitConnections.empty() ? "tlock-no-wait" : "tlock-wait"];
    else if (n == "DBMSSQL")
      ++kinds[e.durationSec.value_or(0) >= 1 ? "sql-slow" : "sql-fast"];
    else if (n == "SDBL")
      ++kinds["sdbl-" + e.sdblFunc];
    else if (n == "EXCP")
      ++kinds[e.isLockIncident ? "excp-lock" : "excp"];
    else
      ++kinds[n];
    if (n == "DBMSSQL" && e.durationSec.value_or(0) >= 1)
      EXPECT_FALSE(e.planSQLText.empty());
    if (n == "TDEADLOCK")
      EXPECT_FALSE(e.deadlockIntersections.empty());
    if (n == "TTIMEOUT")
      EXPECT_FALSE(e.waitConnections.empty());
  }
  const double total = static_cast<double>(events.size());
  // Each share is checked within its tolerance. For example, TLOCK records without waiters must
  // make up between 31% and 35% of all records.
  const Case shares[] = {
      {"tlock-no-wait", 0.33, 0.02},
      {"sql-fast", 0.25, 0.02},
      {"sdbl-BeginTransaction", 0.10, 0.01},
      {"sdbl-CommitTransaction", 0.10, 0.01},
      {"CALL", 0.07, 0.01},
      {"CONN", 0.04, 0.01},
      {"excp", 0.03, 0.006},
      {"excp-lock", 0.01, 0.004},
      {"sql-slow", 0.03, 0.006},
      {"tlock-wait", 0.025, 0.005},
      {"TTIMEOUT", 0.005, 0.002},
      {"TDEADLOCK", 0.003, 0.0015},
      {"sdbl-RollbackTransaction", 0.007, 0.003},
  };
  for (const Case &c : shares) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(kinds[c.name] / total, c.share, c.tolerance);
  }
  EXPECT_TRUE(users.count("Иванов И.И."));
  EXPECT_GT(multiLineContext, events.size() / 20);
  EXPECT_GT(doubledQuoteSql, 0u);

  // The filter's counters must equal the kinds counted above, which ties the generator's mix to
  // the filter's buckets.
  NoiseStats stats = createNoiseStats();
  const std::vector<JournalEvent> kept = filterNoise(events, stats);
  EXPECT_EQ(stats.totalParsed, events.size());
  EXPECT_EQ(stats.tlockOk, kinds["tlock-no-wait"]);
  EXPECT_EQ(stats.sqlFast, kinds["sql-fast"]);
  EXPECT_EQ(stats.sdblBegin, kinds["sdbl-BeginTransaction"]);
  EXPECT_EQ(stats.sdblCommit, kinds["sdbl-CommitTransaction"]);
  EXPECT_EQ(stats.kept, kept.size());
}

TEST(JournalGenerator, ManagerFolderHoldsNoLockOrSqlRecords) {
  const std::vector<JournalEvent> events =
      parseBack(generateJournalText(5, 1 << 20, /*rmngr=*/true), "25011510.log");
  ASSERT_FALSE(events.empty());
  std::set<std::string> names;
  for (const JournalEvent &e : events) {
    names.insert(e.eventName);
    EXPECT_TRUE(e.parseErrors.empty()) << e.rawLog;
  }
  // Manager output holds only these four event names, so it has no TLOCK, SDBL or DBMSSQL records.
  EXPECT_EQ(names, (std::set<std::string>{"CALL", "CLSTR", "CONN", "EXCP"}));
}

TEST(JournalGeneratorOptions, SizesAndHourStamps) {
  // K, M and G are binary multiples, and a lowercase suffix also works. Zero, empty text, an
  // unknown or bare suffix, a negative value, and 99999999999G (which exceeds 64 bits once
  // multiplied by 2^30) are all rejected.
  const std::pair<const char *, std::optional<uint64_t>> sizes[] = {{"1000", 1000},
                                                                    {"64K", 64ull << 10},
                                                                    {"64M", 64ull << 20},
                                                                    {"1G", 1ull << 30},
                                                                    {"3g", 3ull << 30},
                                                                    {"", std::nullopt},
                                                                    {"0", std::nullopt},
                                                                    {"12X", std::nullopt},
                                                                    {"M", std::nullopt},
                                                                    {"-5M", std::nullopt},
                                                                    {"99999999999G", std::nullopt}};
  for (const auto &[text, expected] : sizes)
    EXPECT_EQ(parseByteSize(text), expected) << text;

  struct Stamp {
    const char *text;
    bool valid;
    int year, month, day, hour;
  };
  // A date without an hour means hour 0. Rejected cases are 29 February of a non-leap year, month
  // 13, hour 24, a space instead of T, and a two-digit year.
  const Stamp stamps[] = {
      {"2025-01-15T10", true, 2025, 1, 15, 10}, {"2024-02-29", true, 2024, 2, 29, 0},
      {"2023-02-29T01", false, 0, 0, 0, 0},     {"2025-13-01T00", false, 0, 0, 0, 0},
      {"2025-01-15T24", false, 0, 0, 0, 0},     {"2025-01-15 10", false, 0, 0, 0, 0},
      {"25-01-15T10", false, 0, 0, 0, 0}};
  for (const Stamp &s : stamps) {
    SCOPED_TRACE(s.text);
    const auto stamp = parseHourStamp(s.text);
    ASSERT_EQ(stamp.has_value(), s.valid);
    if (!s.valid)
      continue;
    EXPECT_EQ(stamp->year, s.year);
    EXPECT_EQ(stamp->month, s.month);
    EXPECT_EQ(stamp->day, s.day);
    EXPECT_EQ(stamp->hour, s.hour);
  }
  // File names are YYMMDDHH.log. One hour back from 2024-03-01T00 lands on the leap day, giving
  // 24022923.log.
  EXPECT_EQ(hourFileName(addHours(*parseHourStamp("2024-12-31T23"), 1)), "25010100.log");
  EXPECT_EQ(hourFileName(addHours(*parseHourStamp("2024-03-01T00"), -1)), "24022923.log");
}

} // namespace
} // namespace varnel::cli
