// Real journal samples (read-only, from VARNEL_REALDATA_DIR): decoding, scan against the oracle,
// filtered parse against the full parse, and what the samples show.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "equivalence.h"
#include "test_util.h"

using namespace varnel;
namespace fs = std::filesystem;

namespace {

// The environment variable overrides the directory compiled in as VARNEL_REALDATA_DIR.
fs::path realDataDir() {
  if (const char *env = std::getenv("VARNEL_REALDATA_DIR"))
    return env;
  return VARNEL_REALDATA_DIR;
}

// The error_code overloads turn a missing or unreadable directory into fewer or no files instead
// of an exception. Sorting makes the file order independent of the directory listing order.
std::vector<fs::path> realLogs() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path dir = realDataDir();
  if (!fs::is_directory(dir, ec))
    return out;
  for (const auto &entry : fs::recursive_directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".log")
      out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Binary mode keeps the bytes as stored, with no line-ending translation, so the decoder sees the
// file exactly.
std::string readBytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

// The test is skipped when no samples are found. Each record's raw text must scan as the oracle
// does and must yield a date. The filtered parse must match the full parse, and all the files
// together must give more than 50 records.
TEST(RealData, EveryFileAgreesWithTheOracleAndTheFullParse) {
  const auto logs = realLogs();
  if (logs.empty())
    GTEST_SKIP() << "no real samples in " << realDataDir();
  size_t records = 0;
  for (const auto &path : logs) {
    SCOPED_TRACE(path.string());
    const std::string text = decodeUtf8Lossy(readBytes(path));
    JournalFileInfo info = testutil::fileNamed(path.filename().string());
    const auto events = parseJournalText(text, info);
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events[0].eventName, "_UNPARSED"); // the samples start with a record
    for (const auto &e : events) {
      ASSERT_EQ(equivalence::compareScanWithOracle(e.rawLog), "") << e.rawLog;
      EXPECT_FALSE(e.dateTime == std::nullopt) << e.rawLog;
    }
    records += events.size();
    EXPECT_EQ(equivalence::compareFilteredParse(text, info), "");
    // Parsing the text without decoding keeps a leading BOM: the first line becomes an orphan.
    const std::string raw = readBytes(path);
    // rfind at position 0 only tests whether the raw bytes start with the byte-order mark.
    if (raw.rfind("\xEF\xBB\xBF", 0) == 0)
      EXPECT_EQ(parseJournalText(raw, info)[0].eventName, "_UNPARSED");
  }
  EXPECT_GT(records, 50u);
}

TEST(RealData, ExceptionWithMultiLineDescription) {
  const fs::path path = realDataDir() / "sample-b" / "rphost_1234" / "21102215.log";
  if (!fs::exists(path))
    GTEST_SKIP() << "sample absent";
  const auto events =
      parseJournalText(decodeUtf8Lossy(readBytes(path)), testutil::fileNamed("21102215.log"));
  const JournalEvent *excp = nullptr;
  for (const auto &e : events)
    if (e.eventName == "EXCP") {
      excp = &e;
      break;
    }
  ASSERT_NE(excp, nullptr);
  EXPECT_EQ(excp->timeStr, "20:19.029004");
  EXPECT_EQ(excp->context, "ID исключения: 96380a22-60f7-4a8b-8fca-1224e6bc518f\n"
                           "src\\RMngrCalls.cpp(981):\n"
                           "96380a22-60f7-4a8b-8fca-1224e6bc518f: OnFinishRpHost");
  // The date comes from the file name 21102215 (year 21, month 10, day 22, hour 15) together with
  // the minutes and seconds of the record's time.
  EXPECT_EQ(excp->fullDate, "2021-10-22 15:20:19.029004");
  EXPECT_EQ(excp->durationSec, std::nullopt);
  EXPECT_TRUE(excp->parseErrors.empty());
}
