// Noise verdicts, counters and parse diagnostics.

#include <gtest/gtest.h>

#include "test_util.h"

using namespace varnel;

namespace {

// One record line, the expected verdict, and the counter bucket it goes to when dropped (empty
// when kept).
struct NoiseCase {
  std::string record;
  bool keep;
  std::string bucket;
};

} // namespace

// TTIMEOUT, TDEADLOCK, EXCP, CALL, CONN, unknown and empty event names are kept. TLOCK is kept
// only with a nonzero WaitConnections. SDBL is kept only for RollbackTransaction. For SQL events,
// 999499 µs is dropped and 999500 µs kept, and a Dur= or Duration= property can keep a record
// whose start duration is small.
TEST(Noise, ClassifyTable) {
  const std::vector<NoiseCase> cases = {
      {"45:31.831006-1,TTIMEOUT,1", true, ""},
      {"45:31.831006-1,TDEADLOCK,1", true, ""},
      {"45:31.831006-1,EXCP,1", true, ""},
      {"45:31.831006-1,TLOCK,1,WaitConnections=12", true, ""},
      {"45:31.831006-1,TLOCK,1,WaitConnections=0", false, "tlockOk"},
      {"45:31.831006-1,TLOCK,1,WaitConnections=", false, "tlockOk"},
      {"45:31.831006-1,TLOCK,1", false, "tlockOk"},
      {"45:31.831006-1,SDBL,1,Func=RollbackTransaction", true, ""},
      {"45:31.831006-1,SDBL,1,Func=BeginTransaction", false, "sdblBegin"},
      {"45:31.831006-1,SDBL,1,Func=CommitTransaction", false, "sdblCommit"},
      {"45:31.831006-1,SDBL,1,Func=HoldKey", false, "sdblOther"},
      {"45:31.831006-1,SDBL,1", false, "sdblOther"},
      {"45:31.831006-999000,DBMSSQL,1", false, "sqlFast"},
      {"45:31.831006-999499,DBMSSQL,1", false, "sqlFast"},
      {"45:31.831006-999500,DBMSSQL,1", true, ""},
      {"45:31.831006-1000000,DBMSSQL,1", true, ""},
      {"45:31.831006-400,DBMSSQL,1,Dur=1", true, ""},
      {"45:31.831006-9000000,DBPOSTGRS,1,Dur=0", true, ""},
      {"45:31.831006-100,DBPOSTGRS,1", false, "sqlFast"},
      {"45:31.831006-9000000,DBORACLE,1", false, "sqlFast"},
      {"45:31.831006-1,DB2,1,Duration=3", true, ""},
      {"45:31.831006-9,CALL,1,Dur=0", true, ""},
      {"45:31.831006-9,CONN,1", true, ""},
      {"45:31.831006-9,ERROR,1", true, ""},
      {"45:31.831006-9,,1", true, ""},
  };
  for (const auto &c : cases) {
    const JournalEvent e = testutil::parseOne(c.record);
    const NoiseDecision d = classifyNoise(e);
    EXPECT_EQ(d.keep, c.keep) << c.record;
    EXPECT_EQ(d.bucket, c.bucket) << c.record;
  }
  // An orphan is always kept, whatever its text.
  JournalEvent orphan = testutil::parse("text without records")[0];
  EXPECT_TRUE(classifyNoise(orphan).keep);
}

// A 2500000 µs record is kept at threshold 2.5 and dropped at 2.501, so a duration equal to the
// threshold is kept. A DBORACLE record is kept at threshold 0.
TEST(Noise, ThresholdOptionAndFuncFallback) {
  JournalEvent e = testutil::parseOne("45:31.831006-2500000,DBMSSQL,1");
  EXPECT_TRUE(classifyNoise(e, NoiseOptions{2.5}).keep);
  EXPECT_FALSE(classifyNoise(e, NoiseOptions{2.501}).keep);
  JournalEvent noDuration = testutil::parseOne("45:31.831006-1,DBORACLE,1");
  EXPECT_TRUE(classifyNoise(noDuration, NoiseOptions{0}).keep);

  // A record built elsewhere, without sdblFunc: the letters after Func= decide.
  JournalEvent sdbl;
  // The spaces around SDBL show that the name is trimmed before it is compared.
  sdbl.eventName = " SDBL ";
  // xFunc= is skipped because a word character precedes it. "CommitTransaction2" counts as Commit
  // because only the letters are read.
  sdbl.rawLog = "x,xFunc=BeginTransaction,Func=CommitTransaction2";
  EXPECT_EQ(classifyNoise(sdbl).bucket, "sdblCommit");
  // "Func=1" has no letters after it, so the later RollbackTransaction decides and the record is
  // kept.
  sdbl.rawLog = "Func=1,Func=RollbackTransaction";
  EXPECT_TRUE(classifyNoise(sdbl).keep);
}

// One pass over the text yields 8 records: 3 kept (the orphan, the waited TLOCK and CALL, in input
// order) and 5 dropped. A second pass over the same text doubles every counter to 16, 6 and 10.
TEST(Noise, FilterCountersAccumulateAndKeepOrder) {
  const std::string text = "orphan line\n"
                           "00:01.000000-1,TLOCK,1,WaitConnections=5\n"
                           "00:02.000000-1,TLOCK,1\n"
                           "00:03.000000-1,SDBL,1,Func=BeginTransaction\n"
                           "00:04.000000-1,SDBL,1,Func=CommitTransaction\n"
                           "00:05.000000-1,SDBL,1,Func=X\n"
                           "00:06.000000-1,DBMSSQL,1,Sql=s\n"
                           "00:07.000000-1,CALL,1\n";
  // All counters start at zero, and the JSON shows their fixed field order.
  NoiseStats stats = createNoiseStats();
  EXPECT_EQ(testutil::toJson(stats), "{\"totalParsed\":0,\"kept\":0,\"dropped\":0,\"tlockOk\":0,"
                                     "\"sdblBegin\":0,\"sdblCommit\":0,\"sdblOther\":0,"
                                     "\"sqlFast\":0,\"otherNoise\":0}");
  // Empty input returns nothing and leaves the counters untouched.
  EXPECT_TRUE(filterNoise({}, stats).empty());
  EXPECT_EQ(stats.totalParsed, 0u);

  const auto kept = filterNoise(testutil::parse(text), stats);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].eventName, "_UNPARSED");
  EXPECT_EQ(kept[1].timeStr, "00:01.000000");
  EXPECT_EQ(kept[2].eventName, "CALL");
  filterNoise(testutil::parse(text), stats); // a second file adds to the same counters
  EXPECT_EQ(testutil::toJson(stats), "{\"totalParsed\":16,\"kept\":6,\"dropped\":10,"
                                     "\"tlockOk\":2,\"sdblBegin\":2,\"sdblCommit\":2,"
                                     "\"sdblOther\":2,\"sqlFast\":2,\"otherNoise\":0}");
  // Every record is counted as either kept or dropped, and every dropped record lands in exactly
  // one bucket.
  EXPECT_EQ(stats.totalParsed, stats.kept + stats.dropped);
  EXPECT_EQ(stats.dropped, stats.tlockOk + stats.sdblBegin + stats.sdblCommit + stats.sdblOther +
                               stats.sqlFast + stats.otherNoise);
}

// Codes appear in a fixed table order. Key checks ignore case ("regions=", "LOCKS=") but reject a
// key preceded by a word character ("xRegions", "_Locks"). An empty value counts as present but
// unparsed. parseIncomplete is set exactly when the list is non-empty. The lock rows carry
// t:connectID so that only the code under test shows up.
TEST(Diagnostics, CodesInTableOrder) {
  struct Case {
    std::string record;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"45:31.831006-1,TTIMEOUT,1", {"lock_missing_connectId", "ttimeout_missing_WaitConnections"}},
      {"45:31.831006-1,TDEADLOCK,1,t:connectID=5",
       {"tdeadlock_missing_DeadlockConnectionIntersections"}},
      {"45:31.831006-1,TLOCK,1,t:connectID=5,Regions=,Locks=,x",
       {"regions_present_but_unparsed", "locks_present_but_unparsed"}},
      {"45:31.831006-1,TLOCK,1,t:connectID=5,regions=a,LOCKS=b",
       {"regions_present_but_unparsed", "locks_present_but_unparsed"}},
      {"45:31.831006-1,TLOCK,1,t:connectID=5,xRegions=a,_Locks=b", {}},
      {"45:31.831006-1,TDEADLOCK,1,t:connectID=5,DeadlockConnectionIntersections=1 2,Locks=", {}},
      {"45:31.831006-1,DBMSSQL,1,Sql=,x", {"sql_present_but_unparsed"}},
      {"45:31.831006-1,DBPOSTGRS,1", {"sql_event_missing_Sql"}},
      {"45:31.831006-1,DBMSSQL,1,Sql=select", {}},
      {"45:31.831006-1,CALL,1,context=x", {"context_present_but_unparsed"}},
      {"45:31.831006-1,CALL,1,Context=,PLANSQLTEXT=x",
       {"context_present_but_unparsed", "planSQLText_present_but_unparsed"}},
      {"45:31.831006-1,EXCP,1,Exception=e,Descr='d',Context=c", {}},
      {"45:31.831006-1, ,1", {"missing_event_name"}},
  };
  for (const auto &c : cases) {
    const JournalEvent e = testutil::parseOne(c.record);
    EXPECT_EQ(e.parseErrors, c.codes) << c.record;
    EXPECT_EQ(e.parseIncomplete, !c.codes.empty()) << c.record;
  }
}

// Diagnosis also works on records built by hand. A default record lacks both a name and a
// timestamp, and an orphan gets orphan_fragment plus any codes found in its rawLog.
TEST(Diagnostics, DiagnoseRecordsBuiltElsewhere) {
  JournalEvent e;
  diagnoseParsedEvent(e);
  EXPECT_EQ(e.parseErrors, (std::vector<std::string>{"missing_event_name", "missing_timestamp"}));
  EXPECT_TRUE(e.parseIncomplete);

  e.eventName = "_UNPARSED";
  e.rawLog = "x planSQLText=";
  diagnoseParsedEvent(e);
  EXPECT_EQ(e.parseErrors,
            (std::vector<std::string>{"orphan_fragment", "planSQLText_present_but_unparsed"}));

  e = JournalEvent{};
  e.eventName = "CALL";
  e.eventId = "id";
  // A rerun replaces the old list and clears the flag instead of adding to them.
  e.parseErrors = {"stale"};
  e.parseIncomplete = true;
  diagnoseParsedEvent(e);
  EXPECT_TRUE(e.parseErrors.empty());
  EXPECT_FALSE(e.parseIncomplete);
}
