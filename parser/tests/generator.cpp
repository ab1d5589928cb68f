/*
 * Builds journal text for tests from a seeded Rng, so a given seed always yields the same text.
 * adversarialJournal concatenates uniform draws from a fixed token table, and at the start of the
 * text or after a line feed it sometimes inserts a freshly formatted record start.
 * realisticJournal drives a Writer that appends whole records of several event kinds until the
 * text reaches the requested size. The Writer keeps a running minute, second and microsecond clock
 * that each record start advances, so record times rise through the hour.
 */
#include "generator.h"

#include <cstdio>
#include <string_view>

namespace varnel::testgen {

namespace {

// Tokens are drawn uniformly, so entries listed several times (comma, line feed, quotes) come up
// more often. The table holds record-start prefixes, event names, keys in varied case and with
// word-character prefixes, number forms, dates, Cyrillic, raw multi-byte sequences, whitespace,
// and quotes followed by commas.
const std::string_view kTokens[] = {
    "45:31.831006-1520,",
    "00:00.000001-0,",
    "59:59.999999-1000000,",
    "12:34.567890-400,",
    "TLOCK",
    "SDBL",
    "DBMSSQL",
    "DBPOSTGRS",
    "DBORACLE",
    "DB2",
    "EXCP",
    "CALL",
    "TTIMEOUT",
    "TDEADLOCK",
    "CONN",
    " TLOCK ",
    ",",
    ",",
    ",",
    ",",
    "\n",
    "\n",
    "\n",
    "\r\n",
    "\r",
    "\"",
    "\"",
    "\"\"",
    "'",
    "'",
    "''",
    "\"\"\"",
    "'''",
    "=",
    "Usr=",
    "t:computerName=",
    "t:applicationName=",
    "t:connectID=",
    "WaitConnections=",
    "p:processName=",
    "SessionID=",
    "Trans=",
    "Func=",
    "dbms=",
    "Exception=",
    "Sql=",
    "Context=",
    "planSQLText=",
    "Regions=",
    "Locks=",
    "DeadlockConnectionIntersections=",
    "Descr=",
    "sql=",
    "SQL=",
    "context=",
    "REGIONS=",
    "locks=",
    "PlanSqlText=",
    "xSql=",
    "_Context=",
    "Dur=",
    "dur=",
    "DURATION=",
    "Duration=",
    "xDur=",
    "RowsAffected=",
    "rowsaffected=",
    "_RowsAffected=",
    "0",
    "1",
    "12",
    "0004",
    "1,5",
    "1.2.3",
    ".5",
    "5.",
    "abc",
    "BeginTransaction",
    "CommitTransaction",
    "RollbackTransaction",
    "Иванов",
    "Взаимоблокировка",
    "БЛОКИРОВКА",
    "LOCK REQUEST",
    "1205",
    "hyt00",
    "\xE2\x84\xAA",
    "2025-01-15 12:00:01,123",
    "2025-02-31T10:00:00",
    "2024-12-31",
    "2025-01-15T23:59:59.9999",
    "\xEF\xBB\xBF",
    "\xC2\xA0",
    " ",
    "  ",
    "\t",
    "\xF0\x9F\x98\x80",
    "a",
    "x y",
    "Sql=\"",
    "Context='",
    "Descr='",
    "\",",
    "',",
    "\"\",",
    "''",
};

} // namespace

std::string adversarialJournal(Rng &rng, size_t tokens) {
  std::string out;
  // The element count comes from sizeof of the array divided by the size of one entry.
  const size_t count = sizeof kTokens / sizeof kTokens[0];
  for (size_t i = 0; i < tokens; ++i) {
    // A record start is inserted only at the very start or right after a line feed, with 40%
    // chance. A text ending in a lone "\r" token therefore gets no start there.
    if ((out.empty() || out.back() == '\n') && rng.chance(40)) {
      char buf[40];
      // For example, minute 7, second 3, micro 42 and duration 15 give "07:03.000042-15,". Half
      // the durations are below 1000 and the rest are below 3000000. The longest output,
      // "59:59.999999-2999999,", is 21 characters and fits in buf.
      std::snprintf(buf, sizeof buf, "%02u:%02u.%06u-%u,", unsigned(rng.below(60)),
                    unsigned(rng.below(60)), unsigned(rng.below(1000000)),
                    unsigned(rng.chance(50) ? rng.below(1000) : rng.below(3000000)));
      out += buf;
    }
    out += kTokens[rng.below(count)];
  }
  return out;
}

namespace {

// Holds the generator, the text built so far, the line-break style and the record clock. Each
// record method calls start, appends its fields, and ends with nl.
struct Writer {
  Rng rng;
  std::string out;
  bool crlf;
  unsigned minute = 0, second = 0, micro = 0;

  void nl() { out += crlf ? "\r\n" : "\n"; }
  // Advances the clock by 1..50000 µs, so each record is strictly later than the one before.
  // Overflow carries into seconds and minutes, and the minute wraps modulo 60. For example, micro
  // 990000 + 20000 gives micro 10000 and one more second.
  void start(unsigned long long durMicros, const char *event, int level) {
    micro += 1 + static_cast<unsigned>(rng.below(50000));
    if (micro >= 1000000) {
      micro -= 1000000;
      if (++second == 60) {
        second = 0;
        minute = (minute + 1) % 60;
      }
    }
    char buf[96];
    // Writes the record start "mm:ss.micro-duration,EVENT,level,", which the field methods
    // continue.
    std::snprintf(buf, sizeof buf, "%02u:%02u.%06u-%llu,%s,%d,", minute, second, micro, durMicros,
                  event, level);
    out += buf;
  }
  // Fields shared by most record kinds. The Cyrillic user name is appended after the formatted
  // part, right behind "Usr=".
  void common() {
    static const char *kUsers[] = {"Иванов И.И.", "Петрова А.С.", "Администратор", "Сидоров"};
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "process=rphost,p:processName=buh_prod,OSThread=%u,t:clientID=%u,"
                  "t:applicationName=1CV8C,t:computerName=WS-%02u,t:connectID=%u,SessionID=%u,"
                  "Usr=",
                  unsigned(1000 + rng.below(9000)), unsigned(rng.below(5000)),
                  unsigned(rng.below(40)), unsigned(rng.below(90000)), unsigned(rng.below(9000)));
    out += buf;
    out += kUsers[rng.below(4)];
    out += ",AppID=1CV8C,DBMS=DBMSSQL,DataBase=srv\\buh_prod";
  }
  // A single-quoted Context value spread over three lines, with tab-indented continuation lines.
  // The breaks come from nl, so they follow the crlf choice.
  void context() {
    out += ",Context='ОбщаяФорма.ФормаСписка.Форма : Обновить";
    nl();
    out += "\tДокумент.РеализацияТоваровУслуг.МодульОбъекта : 1523 : ";
    out += "ПровестиДокумент(Отказ, РежимПроведения);";
    nl();
    out += "\t\tОбщийМодуль.ПроведениеСервер.Модуль : 88 : Движения.Записать()'";
  }
  // With wait false, WaitConnections stays empty; with wait true, it gets a value from 1 to 9000.
  void tlock(bool wait) {
    start(rng.below(400), "TLOCK", 5);
    common();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  ",Regions=InfoRg%u.DIMS,Locks='InfoRg%u.DIMS Exclusive Fld%u=%u:8a3b0050568f1f',"
                  "WaitConnections=",
                  unsigned(rng.below(900)), unsigned(rng.below(900)), unsigned(rng.below(99)),
                  unsigned(rng.below(99)));
    out += buf;
    if (wait)
      out += std::to_string(1 + rng.below(9000));
    if (rng.chance(60))
      context();
    nl();
  }
  // Duration below 90000 µs. The double-quoted Sql value spans several lines and contains doubled
  // quotes around Ref.
  void fastSql() {
    start(rng.below(90000), "DBMSSQL", 4);
    common();
    out += ",Trans=1,dbpid=";
    out += std::to_string(50 + rng.below(200));
    out += ",Sql=\"SELECT";
    nl();
    out += "T1._IDRRef,";
    nl();
    out += "T1._Fld" + std::to_string(rng.below(9000)) + " AS \"\"Ref\"\"";
    nl();
    out += "FROM dbo._AccumRg" + std::to_string(rng.below(900)) + " T1";
    nl();
    out += "WHERE T1._Fld123 = @P1 AND T1._Period >= @P2\"";
    out += ",Rows=" + std::to_string(rng.below(100));
    out += ",RowsAffected=" + std::to_string(rng.below(10));
    if (rng.chance(50))
      context();
    nl();
  }
  // Duration from 1000000 to 9999999 µs. This kind always has a single-quoted plan text that spans
  // lines, followed by a context.
  void slowSql() {
    start(1000000 + rng.below(9000000), "DBMSSQL", 4);
    common();
    out += ",Trans=0,dbpid=77,Sql='UPDATE T1 SET _Fld5 = @P1 FROM dbo._Document78 T1 WHERE "
           "T1._IDRRef = @P2'";
    out += ",Rows=1,RowsAffected=1,planSQLText='";
    nl();
    out += "1, 1, 1, 0.0032, 0, 0.00001, 0, 1.2, 1, Clustered Index Update(OBJECT:([buh].[dbo]."
           "[_Document78]))";
    nl();
    out += "'";
    context();
    nl();
  }
  void sdbl(const char *func) {
    start(rng.below(30), "SDBL", 3);
    common();
    out += ",Trans=1,Func=";
    out += func;
    nl();
  }
  void call() {
    start(rng.below(3000000), "CALL", 1);
    common();
    out += ",CallID=" + std::to_string(rng.below(100000)) +
           ",Interface=bc15bd01-10bf-413c-a856-ddc907fcd123,IName=IVResourceRemoteConnection,"
           "Method=0,MName=send,Memory=1024,MemoryPeak=20480,InBytes=512,OutBytes=300,"
           "CpuTime=15000";
    nl();
  }
  // Unlike the other kinds, this one has no common fields, and its duration is 0.
  void conn() {
    start(0, "CONN", 0);
    out += "process=rphost,OSThread=4321,Txt=Clnt: DstUserName1: Иванов DstUserName2: "
           "Иванов(1) DstAddress: 10.0.0.5";
    nl();
  }
  // The Descr value spans lines, and its closing quote sits alone on the last line; lock chooses
  // the lock-conflict text.
  void excp(bool lock) {
    start(0, "EXCP", 2);
    common();
    out += ",Exception=580392e6-ba49-4280-ac67-fcd6f2180121,Descr='src\\DataBase.cpp(1234):";
    nl();
    out += lock ? "580392e6-ba49-4280-ac67-fcd6f2180121: Конфликт блокировок при выполнении "
                  "транзакции: Превышено максимальное время ожидания предоставления блокировки"
                : "580392e6-ba49-4280-ac67-fcd6f2180121: Ошибка при вызове метода контекста";
    nl();
    out += "'";
    nl();
  }
  void ttimeout() {
    start(20000000, "TTIMEOUT", 6);
    common();
    out += ",WaitConnections=" + std::to_string(rng.below(9000)) +
           ",Regions=AccumRg456.DIMS,Locks='AccumRg456.DIMS Shared Fld1=1'";
    context();
    nl();
  }
  void tdeadlock() {
    start(15000, "TDEADLOCK", 6);
    common();
    out += ",DeadlockConnectionIntersections='12 34 Reference90.REFLOCK Exclusive "
           "ID=90:8a3b0050568f1f11ef,34 12 Document78 Shared'";
    nl();
  }
};

} // namespace

// The loop stops only once the size has reached bytes, so the text is at least that long. The last
// record may overshoot, which is why 4096 extra bytes are reserved.
std::string realisticJournal(uint64_t seed, size_t bytes, bool crlf) {
  // The clock fields start at zero.
  Writer w{Rng{seed}, {}, crlf};
  w.out.reserve(bytes + 4096);
  while (w.out.size() < bytes) {
    // Each draw in 0..999 picks a kind by range. Out of 1000 draws: 333 unwaited TLOCK, 250 fast
    // SQL, 100 Begin, 100 Commit, 50 CALL, 30 CONN, 40 EXCP, 30 slow SQL, 25 waited TLOCK, 15
    // TTIMEOUT, 10 TDEADLOCK, and 17 Rollback (983..999).
    const size_t r = w.rng.below(1000);
    if (r < 333)
      w.tlock(false);
    else if (r < 583)
      w.fastSql();
    else if (r < 683)
      w.sdbl("BeginTransaction");
    else if (r < 783)
      w.sdbl("CommitTransaction");
    else if (r < 833)
      w.call();
    else if (r < 863)
      w.conn();
    else if (r < 903)
      w.excp(w.rng.chance(30));
    else if (r < 933)
      w.slowSql();
    else if (r < 958)
      w.tlock(true);
    else if (r < 973)
      w.ttimeout();
    else if (r < 983)
      w.tdeadlock();
    else
      w.sdbl("RollbackTransaction");
  }
  return w.out;
}

} // namespace varnel::testgen
