// Field rules of a parsed record.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "test_util.h"

using namespace varnel;
using testutil::parseOne;

namespace {

// Record start shared by the cases: time 45:31.831006, 1520 microseconds, then the comma before
// the event name.
const std::string kPrefix = "45:31.831006-1520,";

// One case: a record text, the field to read from its parsed event, and the exact string expected.
struct TextCase {
  const char *name;
  std::string record;
  std::function<std::string(const JournalEvent &)> field;
  std::string expected;
};

void runTextCases(const std::vector<TextCase> &cases) {
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.field(parseOne(c.record)), c.expected) << c.record;
  }
}

// Accessors used as TextCase::field; each returns a copy of one string field of the event.
std::string user(const JournalEvent &e) {
  return e.user;
}
std::string connectId(const JournalEvent &e) {
  return e.connectId;
}
std::string waitField(const JournalEvent &e) {
  return e.waitConnections;
}
std::string dbmsField(const JournalEvent &e) {
  return e.dbms;
}
std::string sdblFunc(const JournalEvent &e) {
  return e.sdblFunc;
}
std::string eventType(const JournalEvent &e) {
  return e.eventType;
}
std::string context(const JournalEvent &e) {
  return e.context;
}

} // namespace

// Event name and level are trimmed of spaces and tabs, while eventId keeps the whole first piece.
// The 1520 microseconds give durationSec 0.002, rounded to milliseconds. Only the first line is
// cut at commas, and rawLog keeps both lines.
TEST(Fields, FirstLine) {
  const JournalEvent e = parseOne("45:31.831006-1520, TLOCK ,\t4 ,Usr=a\nnext,line");
  EXPECT_EQ(e.eventId, "45:31.831006-1520");
  EXPECT_EQ(e.timeStr, "45:31.831006");
  EXPECT_EQ(e.durationMicros, 1520);
  EXPECT_EQ(e.durationSec, 0.002);
  EXPECT_EQ(e.eventName, "TLOCK");
  EXPECT_EQ(e.level, "4");
  EXPECT_EQ(e.dateStr, "2025-01-15");
  EXPECT_EQ(e.fullDate, "2025-01-15 12:45:31.831006");
  EXPECT_EQ(e.dateTime, 1736945131831);
  EXPECT_EQ(e.fileName, "25011512.log");
  EXPECT_EQ(e.rawLog, "45:31.831006-1520, TLOCK ,\t4 ,Usr=a\nnext,line");

  // Only the leading digits after the hyphen count as the duration (77abc gives 77). With no
  // comma, name and level are empty and parseErrors records missing_event_name.
  const JournalEvent bare = parseOne("45:31.831006-77abc");
  EXPECT_EQ(bare.eventId, "45:31.831006-77abc");
  EXPECT_EQ(bare.durationMicros, 77);
  EXPECT_EQ(bare.eventName, "");
  EXPECT_EQ(bare.level, "");
  EXPECT_EQ(bare.parseErrors, std::vector<std::string>{"missing_event_name"});
}

// The key is matched anywhere, even inside a longer key, and case-sensitively; the first
// occurrence with a non-empty value wins. The value runs to a comma or line feed, with quotes and
// spaces kept. connectID and WaitConnections must be digits after trimming, and a lone 0 is
// emptied while 00 is kept. dbms falls back to MSSQL or PostgreSQL by event name.
TEST(Fields, PlainRule) {
  runTextCases({
      {"first occurrence wins", kPrefix + "CALL,1,Usr=a,Usr=b", user, "a"},
      {"an occurrence followed by a comma is skipped", kPrefix + "CALL,1,Usr=,Usr=b", user, "b"},
      {"an occurrence followed by a line feed is skipped", kPrefix + "CALL,1,Usr=\nUsr=c", user,
       "c"},
      {"at the very end it gives nothing", kPrefix + "CALL,1,Usr=", user, ""},
      {"matched inside another key", kPrefix + "CALL,1,xUsr=q,Usr=r", user, "q"},
      {"quotes and spaces kept", kPrefix + "CALL,1,Usr=\"Ив Ан\" ,x=1", user, "\"Ив Ан\" "},
      {"case-sensitive", kPrefix + "CALL,1,usr=a,USR=b", user, ""},
      {"value runs to a line feed", kPrefix + "CALL,1,Usr=a b\nc", user, "a b"},
      {"connectID digits trimmed", kPrefix + "TLOCK,1,t:connectID= 123 ", connectId, "123"},
      {"connectID with a letter is dropped", kPrefix + "TLOCK,1,t:connectID=12a", connectId, ""},
      {"WaitConnections 0 is empty", kPrefix + "TLOCK,1,WaitConnections=0", waitField, ""},
      {"WaitConnections 00 is kept", kPrefix + "TLOCK,1,WaitConnections=00", waitField, "00"},
      {"WaitConnections list stops at a comma", kPrefix + "TLOCK,1,WaitConnections=7,8", waitField,
       "7"},
      {"WaitConnections not digits", kPrefix + "TLOCK,1,WaitConnections=7 8", waitField, ""},
      {"WaitConnections empty then later", kPrefix + "TLOCK,1,WaitConnections=,WaitConnections= 9",
       waitField, "9"},
      {"dbms trimmed", kPrefix + "DBMSSQL,1,dbms= ORA ", dbmsField, "ORA"},
      {"dbms default for DBMSSQL", kPrefix + "DBMSSQL,1,DBMS=x", dbmsField, "MSSQL"},
      {"dbms default for DBPOSTGRS", kPrefix + "DBPOSTGRS,1", dbmsField, "PostgreSQL"},
      {"no dbms default for others", kPrefix + "DBORACLE,1", dbmsField, ""},
      {"sdblFunc for SDBL", kPrefix + "SDBL,1,Func=BeginTransaction", sdblFunc, "BeginTransaction"},
      {"sdblFunc only for SDBL", kPrefix + "CALL,1,Func=BeginTransaction", sdblFunc, ""},
  });
}

// Known names map to Russian labels, TLOCK keeps its own name, and an empty name stays empty.
TEST(Fields, EventTypeLabels) {
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"EXCP", "Исключение"},        {"CALL", "Вызов"},      {"ERROR", "Ошибка"},
      {"DBMSSQL", "SQL-запрос"},     {"CONN", "Соединение"}, {"TRPR", "Транзакция"},
      {"_UNPARSED", "Не разобрано"}, {"TLOCK", "TLOCK"},     {"", ""}};
  for (const auto &[name, label] : labels)
    EXPECT_EQ(eventType(parseOne(kPrefix + name + ",0")), label) << name;
}

// RowsAffected is matched in any case, but not right after a letter or underscore. Its leading
// digits are read, so 007x gives 7, and an occurrence without digits yields to a later one.
TEST(Fields, RowsAffected) {
  struct Case {
    std::string props;
    std::optional<int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"RowsAffected=15", 15},           {"rowsaffected=3", 3},
      {"Rows=2,RowsAffected=007x", 7},   {"xRowsAffected=5", std::nullopt},
      {"_RowsAffected=5", std::nullopt}, {"RowsAffected=abc,RowsAffected=7", 7},
      {"RowsAffected=", std::nullopt},   {"Rows=4", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseOne(kPrefix + "DBMSSQL,1," + c.props).rowsAffected, c.expected) << c.props;
}

// Microseconds become seconds rounded to three places: 499 gives 0, 500 gives 0.001, and 123456789
// gives 123.457. Duration text (Dur or Duration in any case, with a comma as the decimal point)
// replaces a zero-rounded value for DBMSSQL: 400 with Dur=1,5 gives 1.5, but 1000000 with Dur=5
// stays 1.0. For DB2 the text is the only source. A malformed number such as 1.2.3 gives none, and
// so do EXCP at 0 and DBORACLE.
TEST(Fields, Duration) {
  struct Case {
    std::string record;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"45:31.831006-1520,TLOCK,4", 0.002},
      {"45:31.831006-400,DBMSSQL,4", 0.0},
      {"45:31.831006-400,DBMSSQL,4,Dur=1,5", 1.5},
      {"45:31.831006-400,DBMSSQL,4,duration=2.25", 2.25},
      {"45:31.831006-1000000,DBMSSQL,4,Dur=5", 1.0},
      {"45:31.831006-499,SDBL,4", 0.0},
      {"45:31.831006-500,SDBL,4", 0.001},
      {"45:31.831006-2500,TDEADLOCK,4", 0.003},
      {"45:31.831006-123456789,TTIMEOUT,4", 123.457},
      {"45:31.831006-0,EXCP,4", std::nullopt},
      {"45:31.831006-5000000,DBORACLE,4", std::nullopt},
      {"45:31.831006-5000000,DB2,4,Duration=2", 2.0},
      {"45:31.831006-5,DB2,4,Dur=1.2.3", std::nullopt},
      {"45:31.831006-400,DBMSSQL,4,Dur=1.2.3", std::nullopt},
      {"45:31.831006-400,DBMSSQL,4,Dur=1,2,3", std::nullopt},
      {"45:31.831006-9,CALL,4,Dur=x,Duration=3", 3.0},
      {"45:31.831006-9,CALL,4,xDur=4", std::nullopt},
      {"45:31.831006-9,CALL,4,_Dur=4,DUR=.5", 0.5},
      {"45:31.831006-9,CALL,4,Dur=5.", 5.0},
      {"45:31.831006-9,CALL,4,Dur=.", std::nullopt},
      {"45:31.831006-9,CALL,4,Dur=,,Duration=8", std::nullopt},
      {"45:31.831006-9,CALL,4,Dur=0012,5", 12.5},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseOne(c.record).durationSec, c.expected) << c.record;
}

// For EXCP, the Exception value follows the label as given, its leading space included. Each Descr
// line is trimmed and blank lines are dropped, and both are joined to any context by line feeds.
TEST(Fields, ExceptionDescription) {
  runTextCases({
      {"exception and two-line description appended to the context",
       kPrefix + "EXCP,2,Context='ctx',Exception=abc,Descr='  line one \n\n\tline two  '", context,
       "ctx\nID исключения: abc\nline one\nline two"},
      {"description alone becomes the context", kPrefix + "EXCP,2,Descr=\"only\ntext\"", context,
       "only\ntext"},
      {"exception alone", kPrefix + "EXCP,2,Exception= 42", context, "ID исключения:  42"},
      {"blank description adds nothing", kPrefix + "EXCP,2,Context=c,Descr=' \n '", context, "c"},
      {"not for other events", kPrefix + "CALL,2,Context=c,Exception=abc", context, "c"},
  });
}

// TLOCK, TTIMEOUT and TDEADLOCK are always lock incidents. For EXCP the record text is searched
// for lock words and codes without regard to case, so t:connectID=412055 matches through its
// digits 1205. The same words in a CALL do not count.
TEST(Fields, LockIncidentFlag) {
  struct Case {
    std::string name, props;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"TLOCK", "", true},
      {"TTIMEOUT", "", true},
      {"TDEADLOCK", "", true},
      {"EXCP", "Descr=DeadLock found", true},
      {"EXCP", "Descr=ВЗАИМОБЛОКИРОВКА", true},
      {"EXCP", "Descr=Конфликт БлокировкА", true},
      {"EXCP", "Descr=LOCK REQUEST time out", true},
      {"EXCP", "t:connectID=412055", true},
      {"EXCP", "Descr=error 1222", true},
      {"EXCP", "Descr=state Hyt00", true},
      {"EXCP", "Descr=DEADLOC\xE2\x84\xAA", true}, // Kelvin sign lower-cases to k
      {"EXCP", "Descr=lock waitField", false},
      {"EXCP", "Descr=Ошибка", false},
      {"CALL", "Descr=deadlock", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseOne(kPrefix + c.name + ",1," + c.props).isLockIncident, c.expected)
        << c.name << " " << c.props;
}
