// The one-pass property scan against the per-key oracle, and the filtered parse against
// filterNoise(parseJournalText(...)), on generated input.

#include <gtest/gtest.h>

#include "equivalence.h"
#include "generator.h"
#include "test_util.h"

using namespace varnel;

// A fixed seed makes every round repeatable. Each generated text is checked whole and again
// through each parsed record's raw text.
TEST(ScanOracle, AdversarialTextsAndTheirRecords) {
  testgen::Rng rng{20250115};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = testgen::adversarialJournal(rng, 1 + rng.below(60));
    ASSERT_EQ(equivalence::compareScanWithOracle(text), "") << text;
    for (const auto &e : testutil::parse(text))
      ASSERT_EQ(equivalence::compareScanWithOracle(e.rawLog), "") << e.rawLog;
  }
}

// These inputs combine repeated keys, a key inside its own value, keys that differ only in case,
// unterminated or oddly quoted values, and '=' with no key before it.
TEST(ScanOracle, HandPickedOverlaps) {
  const std::vector<std::string> texts = {
      "Sql=\"a,Sql=\"\",Sql='b''',c",
      "Dur=,Dur=x,DURATION=1,dur=2",
      "Context=Context=\"x\"",
      "t:applicationName=,t:applicationName=\n,t:applicationName=ok",
      "RowsAffected=RowsAffected=5",
      "DeadlockConnectionIntersections=\"1 2\"\"\"",
      "=,==,Usr",
      "Usr=",
      "Sql=\"",
      "Sql='",
      "Descr='a\"b\",c'",
      "planSQLText=\"\"\"\"\"",
      "Regions='''",
      "Locks=\"x\"\"\"\"",
      "xLocks=\"\",",
  };
  for (const auto &t : texts)
    EXPECT_EQ(equivalence::compareScanWithOracle(t), "") << t;
}

TEST(FilteredParse, EqualsFilterOfFullParse) {
  testgen::Rng rng{42};
  JournalFileInfo info = testutil::fileNamed("2025011512.log");
  for (int round = 0; round < 1500; ++round) {
    const std::string text = testgen::adversarialJournal(rng, 1 + rng.below(80));
    // Rounds 0, 7, 14 and so on run with the option at 0.0 and the rest at 1.0, so both settings
    // see the same generator.
    const NoiseOptions options{round % 7 == 0 ? 0.0 : 1.0};
    ASSERT_EQ(equivalence::compareFilteredParse(text, info, options), "") << text;
  }
  for (bool crlf : {false, true}) {
    // Seeds 7 and 8 are used with a size argument of 2 << 20 = 2097152. Each text is also checked
    // with a byte-order mark prepended and then decoded away.
    const std::string text = testgen::realisticJournal(7 + crlf, 2 << 20, crlf);
    EXPECT_EQ(equivalence::compareFilteredParse(text, info), "");
    EXPECT_EQ(equivalence::compareFilteredParse(decodeUtf8Lossy("\xEF\xBB\xBF" + text), info), "");
  }
}

// The callback count must equal stats.kept. The shares of totalParsed must sit within 0.03 of a
// third for tlockOk, a quarter for sqlFast and a fifth for SDBL begins plus commits, with no other
// SDBL records.
TEST(FilteredParse, RealisticMixProportions) {
  const std::string text = testgen::realisticJournal(1, 4 << 20);
  NoiseStats stats;
  size_t kept = 0;
  parseAndFilter(text, testutil::fileNamed(), stats, {}, [&](JournalEvent &&) { ++kept; });
  EXPECT_EQ(kept, stats.kept);
  EXPECT_EQ(equivalence::checkInvariants(stats), "");
  const double total = static_cast<double>(stats.totalParsed);
  EXPECT_NEAR(stats.tlockOk / total, 0.333, 0.03);
  EXPECT_NEAR(stats.sqlFast / total, 0.25, 0.03);
  EXPECT_NEAR((stats.sdblBegin + stats.sdblCommit) / total, 0.2, 0.03);
  EXPECT_EQ(stats.sdblOther, 0u);
}
