// Lines, records, continuation lines and the orphan fragment.

#include <gtest/gtest.h>

#include "test_util.h"

using namespace varnel;
using testutil::parse;

namespace {

// Pairs an input with the rawLog of each record it should yield, in order; name labels the case in
// failure output.
struct GrammarCase {
  const char *name;
  std::string text;
  std::vector<std::string> rawLogs; // "orphan:" marks the orphan record
};

// Reduces each record to its rawLog and prefixes the orphan's (eventName "_UNPARSED"), so the
// comparison also checks which record is the orphan.
std::vector<std::string> describe(const std::vector<JournalEvent> &events) {
  std::vector<std::string> out;
  for (const auto &e : events)
    out.push_back(e.eventName == "_UNPARSED" ? "orphan:" + e.rawLog : e.rawLog);
  return out;
}

// Two well-formed record starts, so the cases differ only in what surrounds them.
const std::string kA = "45:31.831006-1520,TLOCK,4,Usr=a";
const std::string kB = "45:32.000001-0,CALL,1";

} // namespace

// The cases pin these rules: blank lines vanish from the orphan but stay inside a record; the CR
// of a CR LF pair is dropped while a lone CR stays; a record start needs six microsecond digits
// and a digit after the hyphen; a leading BOM is not stripped.
TEST(Grammar, RecordsContinuationLinesAndOrphan) {
  const std::vector<GrammarCase> cases = {
      {"empty", "", {}},
      {"blank lines only", "\n  \n\t\r\n\xC2\xA0\n", {}},
      {"no record start: one orphan without blank lines",
       "first\n\n  second\n   \nthird",
       {"orphan:first\n  second\nthird"}},
      {"blank lines before the first record give no orphan", "\n \n" + kA, {kA}},
      {"lines before the first record: orphan placed first",
       "junk 1\n\njunk 2\n" + kA + "\n" + kB,
       {"orphan:junk 1\njunk 2", kA, kB}},
      {"lines after a record belong to it, blank ones too",
       kA + "\nmore\n\n  \nlast\n" + kB,
       {kA + "\nmore\n\n  \nlast", kB}},
      {"trailing line feed changes nothing", kA + "\n" + kB + "\n", {kA, kB}},
      {"CR LF breaks: the CR belongs to the break",
       kA + "\r\nnext\r\n" + kB + "\r\n",
       {kA + "\nnext", kB}},
      {"a lone CR is not a break", kA + "\rx\n" + kB, {kA + "\rx", kB}},
      {"CR CR LF keeps one CR", kA + "\r\r\nnext", {kA + "\r\nnext"}},
      {"the only continuation line empty: first line alone", kA + "\n\n" + kB, {kA, kB}},
      {"two empty continuation lines are kept", kA + "\n\n\n" + kB, {kA + "\n\n", kB}},
      {"whitespace continuation line is kept", kA + "\n \n" + kB, {kA + "\n ", kB}},
      {"record start needs a digit after the hyphen",
       "45:31.831006-x,TLOCK\n" + kA,
       {"orphan:45:31.831006-x,TLOCK", kA}},
      {"record start needs six microsecond digits",
       kA + "\n45:31.83100-1,CALL",
       {kA + "\n45:31.83100-1,CALL"}},
      {"a BOM in the text makes the first line an orphan",
       "\xEF\xBB\xBF" + kA + "\n" + kB,
       {"orphan:\xEF\xBB\xBF" + kA, kB}},
      {"a line of a BOM alone is blank", "\xEF\xBB\xBF\n" + kA, {kA}},
      {"the rest of a record start line is not checked", "00:00.000000-9", {"00:00.000000-9"}},
  };
  for (const auto &c : cases) {
    // The case name is traced, so a failing row is identified in the output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(parse(c.text)), c.rawLogs);
  }
}

// The orphan is the text before the first record with its lines joined by LF. Its date comes from
// the file info, it has no time, level or numbers, and a Context= in the text adds the context
// diagnostic after orphan_fragment.
TEST(Grammar, OrphanRecordFields) {
  const auto events = parse("some words\nContext=x\n" + kA);
  ASSERT_EQ(events.size(), 2u);
  const JournalEvent &o = events[0];
  EXPECT_EQ(o.eventName, "_UNPARSED");
  EXPECT_EQ(o.eventType, "Не разобрано");
  EXPECT_EQ(o.eventId, "orphan_" + orphanFingerprint("some words\nContext=x"));
  EXPECT_EQ(o.dateStr, "2025-01-15");
  EXPECT_EQ(o.fullDate, "2025-01-15");
  EXPECT_EQ(o.application, "25011512.log");
  EXPECT_EQ(o.fileName, "");
  EXPECT_EQ(o.timeStr, "");
  EXPECT_EQ(o.level, "");
  EXPECT_FALSE(o.dateTime.has_value());
  EXPECT_FALSE(o.durationSec.has_value());
  EXPECT_FALSE(o.durationMicros.has_value());
  EXPECT_FALSE(o.isLockIncident);
  EXPECT_TRUE(o.parseIncomplete);
  EXPECT_EQ(o.parseErrors,
            (std::vector<std::string>{"orphan_fragment", "context_present_but_unparsed"}));
}

// The fixed vectors pin the exact output, including that non-ASCII text is hashed as UTF-16 units.
// The last two checks show that equal text gives equal output and different text differs.
TEST(Grammar, OrphanFingerprintIsFnv1aOverUtf16Units) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Expected values computed independently from the FNV-1a definition over UTF-16 units.
  const std::vector<Case> cases = {
      {"", "ztntfp"},                  // the offset basis 0x811c9dc5 itself
      {"a", "1r9wi7g"},                // 0xe40c292c
      {"Я", "bnrsda"},                 // one unit 0x042F, not its two UTF-8 bytes
      {"\xF0\x9F\x98\x80", "1kdnhdk"}, // U+1F600 as the pair D83D DE00
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orphanFingerprint(c.text), c.expected);
  }
  EXPECT_EQ(orphanFingerprint("fragment one"), orphanFingerprint("fragment one"));
  EXPECT_NE(orphanFingerprint("fragment one"), orphanFingerprint("fragment two"));
}
