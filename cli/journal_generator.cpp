/*
 * Writes a synthetic journal tree in which a seed fixes every byte. All randomness comes from a
 * splitmix64-seeded xoshiro256** stream, and each hourly file gets its own stream derived from the
 * seed, folder index and hour. RecordWriter turns a stream into text records of weighted event
 * kinds, drawn from fixed name tables and a pool of sessions. HourFileWriter stamps records by
 * progress towards a byte target and hands them out in chunks, adding CR and a byte-order mark on
 * request. generateJournal sizes and creates the folders and streams each file's chunks to disk,
 * while the date helpers name files by hour and the parsers read --size and --start.
 */
#include "journal_generator.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace varnel::cli {
namespace {

// splitmix64 for seeding, xoshiro256** for the stream: fixed arithmetic, same bytes everywhere.
uint64_t splitmix64(uint64_t &state) {
  // Advances the state by a fixed step and returns a mixed copy; repeated calls on one state give
  // the sequence used both for seeding and for the folder pids.
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

class Rng {
public:
  // The four state words are four successive splitmix64 outputs of the seed.
  explicit Rng(uint64_t seed) {
    for (auto &word : s_)
      word = splitmix64(seed);
  }
  uint64_t next() {
    // The output is taken from s_[1] before the state words are scrambled.
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform enough in [0, n) for n far below 2^32 (multiply-high, no rejection).
  uint64_t below(uint64_t n) { return static_cast<uint64_t>((__uint128_t)next() * n >> 64); }
  // Inclusive of both ends: between(100, 99999) draws below(99900) and adds 100. below() scales a
  // 64-bit draw by n and keeps the high half, so a draw of 2^63 with n = 100 gives 50.
  uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
  // chance(30) is true for draws 0 to 29 of below(100), that is 30 in 100.
  bool chance(unsigned percent) { return below(100) < percent; }
  // Uniform over the array, so a value listed more than once is picked more often.
  template <typename T, size_t N> const T &pick(const std::array<T, N> &items) {
    return items[below(N)];
  }

private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<uint64_t, 4> s_{};
};

// Builds a per-file seed from the run seed, folder index a and hour index b; the first splitmix64
// output is discarded and the second returned. Because every file has its own seed, a file's
// records do not depend on how many records the other files hold.
uint64_t mixSeed(uint64_t seed, uint64_t a, uint64_t b) {
  uint64_t state = seed ^ (a * 0x9e3779b97f4a7c15ull) ^ (b * 0xc2b2ae3d27d4eb4full);
  splitmix64(state);
  return splitmix64(state);
}

const std::array<std::string_view, 10> kUsers = {
    "Иванов И.И.",   "Петрова А.С.",   "Сидоров П.П.", "Кузнецова Е.В.", "Смирнов Д.А.",
    "Администратор", "ОбменДаннымиЦБ", "Бухгалтер 2",  "Попова О.Н.",    "Соколов В.Г."};
const std::array<std::string_view, 6> kComputers = {"WS-BUH-01", "WS-BUH-02", "WS-SKLAD-07",
                                                    "TERM-03",   "srv1c",     "APP-WEB-01"};
// The first entry is listed three times, so it is picked with weight 3 in 6.
const std::array<std::string_view, 6> kApplications = {
    "1CV8C", "1CV8C", "1CV8C", "BackgroundJob", "WebClient", "COMConnector"};
const std::array<std::string_view, 3> kBases = {"trade_prod", "buh_prod", "zup_prod"};
const std::array<std::string_view, 10> kRegions = {
    "InfoRg123.DIMS",  "AccumRg456.DIMS", "Document78",  "Reference90",      "AccumRgT4512.DIMS",
    "InfoRg2034.DIMS", "Document112",     "Reference31", "AccumRg9087.DIMS", "Const15"};
const std::array<std::string_view, 8> kContextLines = {
    "ОбщийМодуль.ПроведениеСервер.Модуль : 1520 : "
    "ЗаписатьНаборыЗаписей(ДополнительныеСвойства, Движения, Отказ);",
    "Документ.РеализацияТоваровУслуг.МодульОбъекта : 245 : "
    "ПроведениеСервер.ПровестиДокумент(ЭтотОбъект, Отказ);",
    "Документ.ПоступлениеТоваровУслуг.Форма.ФормаДокумента.Форма : 88 : ЗаписатьНаСервере();",
    "РегистрНакопления.ТоварыНаСкладах.МодульНабораЗаписей : 57 : ПроверитьОстатки(Отказ);",
    "ОбщийМодуль.ОбменДаннымиСервер.Модуль : 3011 : ВыполнитьОбменДанными(УзелОбмена);",
    "Обработка.ЗакрытиеМесяца.МодульОбъекта : 412 : РассчитатьСебестоимость(Период);",
    "ОбщийМодуль.ЦенообразованиеСервер.Модуль : 77 : ПолучитьЦеныНоменклатуры(Отбор);",
    "Справочник.Номенклатура.МодульМенеджера : 19 : ОбработкаПолученияДанныхВыбора(Данные);"};
const std::array<std::string_view, 6> kPlainExceptions = {
    "Ошибка при вызове метода контекста (Выполнить)",
    "Деление на 0",
    "Поле объекта не обнаружено (Контрагент)",
    "Значение не является значением объектного типа (Ссылка)",
    "Удаленный хост принудительно разорвал существующее подключение.",
    "Сеанс работы завершен администратором."};
// These texts hold line feeds, so a lock exception record spans several lines.
const std::array<std::string_view, 5> kLockExceptions = {
    "Конфликт блокировок при выполнении транзакции:\n"
    "Превышено время ожидания захвата блокировки.",
    "Конфликт блокировок при выполнении транзакции:\nНеустранимый конфликт блокировок",
    "Ошибка СУБД:\nMicrosoft SQL Server Native Client 11.0: Transaction (Process ID 68) was "
    "deadlocked on lock resources with another process and has been chosen as the deadlock "
    "victim. Rerun the transaction.\nHRESULT=80004005, SQLSrvr: SQLSTATE=40001, state=33, "
    "Severity=D, native=1205, line=1",
    "Ошибка СУБД:\nТранзакция была заблокирована и выбрана в качестве жертвы: взаимоблокировка "
    "ресурсов с другим процессом.",
    "Ошибка СУБД:\nMicrosoft SQL Server Native Client 11.0: Lock request time out period "
    "exceeded.\nSQLSTATE=HYT00, native=1222"};
const std::array<std::string_view, 4> kTables = {"_InfoRg123", "_AccumRg456", "_Document78",
                                                 "_Reference90"};

// Builds one record at a time from a single random stream. The pool of 24 sessions and the base
// name are drawn at construction, then each record draws its kind and its field values. rmngr
// selects the manager record mix and manager-style fields.
class RecordWriter {
public:
  RecordWriter(uint64_t seed, bool rmngr) : rng_(seed), rmngr_(rmngr) {
    for (auto &session : sessions_) {
      session.clientId = rng_.between(100, 99999);
      session.connectId = rng_.between(1000, 199999);
      session.sessionId = rng_.between(1, 99999);
      session.thread = rng_.between(1000, 40000);
      session.user = rng_.pick(kUsers);
      session.computer = rng_.pick(kComputers);
      session.app = rng_.pick(kApplications);
      session.dbpid = rng_.between(51, 400);
    }
    base_ = rng_.pick(kBases);
  }

  // Appends one record (with its final line feed) stamped `micros` into the hour.
  void append(std::string &out, uint64_t micros) {
    time_ = micros;
    if (rmngr_) {
      appendManagerRecord(out);
      return;
    }
    // Shares out of 1000: 330 quick TLOCK, 250 quick DBMSSQL, 200 Begin or Commit SDBL, 70 CALL,
    // 40 CONN, 30 plain and 10 lock EXCP, 30 slow DBMSSQL, 25 waiting TLOCK, 5 TTIMEOUT, 3
    // TDEADLOCK and 7 rollback SDBL, adding up to 1000.
    const uint64_t roll = rng_.below(1000);
    // Per-mille shares of the server-process mix.
    if (roll < 330)
      tlock(out, false);
    else if (roll < 580)
      dbmssql(out, false);
    else if (roll < 780)
      sdbl(out, rng_.chance(50) ? "BeginTransaction" : "CommitTransaction");
    else if (roll < 850)
      call(out);
    else if (roll < 890)
      conn(out);
    else if (roll < 920)
      excp(out, false);
    else if (roll < 930)
      excp(out, true);
    else if (roll < 960)
      dbmssql(out, true);
    else if (roll < 985)
      tlock(out, true);
    else if (roll < 990)
      ttimeout(out);
    else if (roll < 993)
      tdeadlock(out);
    else
      sdbl(out, "RollbackTransaction");
  }

private:
  struct Session {
    uint64_t clientId = 0, connectId = 0, sessionId = 0, thread = 0, dbpid = 0;
    std::string_view user, computer, app;
  };

  void appendManagerRecord(std::string &out) {
    // Manager mix out of 100: 45 CONN, 25 CALL, 10 EXCP and 20 CLSTR.
    const uint64_t roll = rng_.below(100);
    if (roll < 45) {
      conn(out);
    } else if (roll < 70) {
      prefix(out, rng_.between(0, 30000), "CALL", 0);
      out += "process=rmngr,OSThread=";
      num(out, rng_.between(1000, 40000));
      out += ",ClientID=";
      num(out, rng_.between(1, 5000));
      out += ",Interface=7931ae5c-5df1-463c-a53a-8e62bf74d068,IName=IClusterRegistry,Method=";
      num(out, rng_.between(0, 40));
      out += ",CallID=";
      num(out, rng_.between(1, 999999));
      out += ",Memory=";
      num(out, rng_.between(0, 90000));
      out += '\n';
    } else if (roll < 80) {
      excp(out, false);
    } else {
      prefix(out, 0, "CLSTR", 0);
      out += "process=rmngr,OSThread=";
      num(out, rng_.between(1000, 40000));
      out += ",Event=Performance update,Data='process=tcp://srv1c:";
      num(out, rng_.between(1560, 1591));
      out += ",pid=";
      num(out, rng_.between(1000, 60000));
      out += ",cpu=";
      num(out, rng_.between(0, 100));
      out += ",queue length=0,memory performance=";
      num(out, rng_.between(50, 300));
      out += "'\n";
    }
  }

  // A 64-bit value has at most 20 decimal digits, so the 24-byte buffer always fits.
  static void num(std::string &out, uint64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
  }
  // Writes exactly width digits, zero-filled on the left, and drops higher digits: (5, 2) gives
  // "05" and (123, 2) gives "23".
  static void padded(std::string &out, uint64_t value, int width) {
    char buf[24];
    for (int i = width - 1; i >= 0; --i) {
      buf[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out.append(buf, width);
  }
  // Takes four random bits per digit and draws a fresh word when i % 16 is 15, so hex(32) uses
  // three draws.
  void hex(std::string &out, int digits) {
    static const char *kHex = "0123456789abcdef";
    uint64_t bits = rng_.next();
    for (int i = 0; i < digits; ++i) {
      if (i % 16 == 15)
        bits = rng_.next();
      out += kHex[bits & 15];
      bits >>= 4;
    }
  }
  // Lowercase hex in groups of 8-4-4-4-12, 32 digits in all.
  void guid(std::string &out) {
    hex(out, 8);
    out += '-';
    hex(out, 4);
    out += '-';
    hex(out, 4);
    out += '-';
    hex(out, 4);
    out += '-';
    hex(out, 12);
  }

  // Writes "mm:ss.uuuuuu-duration,event,level," from time_, which counts microseconds into the
  // hour. For time_ = 125000042 the minutes are 2 and the rest is 5000042, giving "02:05.000042".
  // Minutes stay below 60 because HourFileWriter keeps stamps below one hour.
  void prefix(std::string &out, uint64_t durationMicros, std::string_view event, int level) {
    const uint64_t minutes = time_ / 60000000, rest = time_ % 60000000;
    padded(out, minutes, 2);
    out += ':';
    padded(out, rest / 1000000, 2);
    out += '.';
    padded(out, rest % 1000000, 6);
    out += '-';
    num(out, durationMicros);
    out += ',';
    out += event;
    out += ',';
    num(out, static_cast<uint64_t>(level));
    out += ',';
  }

  // Uniform over the 24 sessions; two calls can return the same session.
  const Session &session() { return sessions_[rng_.below(sessions_.size())]; }

  void sessionProps(std::string &out, const Session &s) {
    out += "process=rphost,p:processName=";
    out += base_;
    out += ",OSThread=";
    num(out, s.thread);
    out += ",t:clientID=";
    num(out, s.clientId);
    out += ",t:applicationName=";
    out += s.app;
    out += ",t:computerName=";
    out += s.computer;
    out += ",t:connectID=";
    num(out, s.connectId);
    out += ",SessionID=";
    num(out, s.sessionId);
    out += ",Usr=";
    out += s.user;
    out += ",AppID=";
    out += s.app;
  }

  void database(std::string &out) {
    out += ",DBMS=DBMSSQL,DataBase=srv1c\\";
    out += base_;
  }

  // Context='<line>' or a multi-line stack opened on its own line.
  void context(std::string &out) {
    // With 60 in 100 the context is a single stack line. Otherwise it has 2 to 4 lines, each
    // opened by a line feed and all but the first indented by a tab, with the closing quote right
    // after the last line.
    out += ",Context='";
    if (rng_.chance(60)) {
      out += rng_.pick(kContextLines);
    } else {
      const uint64_t lines = rng_.between(2, 4);
      for (uint64_t i = 0; i < lines; ++i) {
        out += '\n';
        if (i)
          out += '\t';
        out += rng_.pick(kContextLines);
      }
    }
    out += '\'';
  }

  // The second field holds an empty-string value with doubled quotes half the time, and a fixed
  // Period literal otherwise.
  void lockText(std::string &out, std::string_view region, bool exclusive) {
    out += region;
    out += exclusive ? " Exclusive" : " Shared";
    out += " Fld";
    num(out, rng_.between(100, 9999));
    out += '=';
    num(out, rng_.between(0, 500));
    if (rng_.chance(50)) {
      out += " Fld";
      num(out, rng_.between(100, 9999));
      out += "=\"\"";
    } else {
      out += " Period=";
      out += "\"20250115000000\"";
    }
  }

  // A waiting lock lasts 1 to 19 s and puts the connectID of another drawn session in
  // WaitConnections, which stays empty for a quick lock. Context is always present when waiting
  // and appears with 30 in 100 otherwise.
  void tlock(std::string &out, bool wait) {
    const Session &s = session();
    const std::string_view region = rng_.pick(kRegions);
    prefix(out, wait ? rng_.between(1000000, 19000000) : rng_.between(0, 400), "TLOCK", 4);
    sessionProps(out, s);
    database(out);
    out += ",Regions=";
    out += region;
    out += ",Locks='";
    lockText(out, region, rng_.chance(70));
    out += "',WaitConnections=";
    if (wait) {
      num(out, session().connectId);
    }
    if (wait || rng_.chance(30))
      context(out);
    out += '\n';
  }

  // A timeout record always carries a waiting connection, an exclusive lock and a context.
  void ttimeout(std::string &out) {
    const Session &s = session();
    const std::string_view region = rng_.pick(kRegions);
    prefix(out, 0, "TTIMEOUT", 5);
    sessionProps(out, s);
    database(out);
    out += ",WaitConnections=";
    num(out, session().connectId);
    out += ",Regions=";
    out += region;
    out += ",Locks='";
    lockText(out, region, true);
    out += '\'';
    context(out);
    out += '\n';
  }

  // The two sessions are drawn independently and may coincide. The intersection lists s against
  // other and then other against s, each with its own lockText draws.
  void tdeadlock(std::string &out) {
    const Session &s = session();
    const Session &other = session();
    const std::string_view region = rng_.pick(kRegions);
    prefix(out, 0, "TDEADLOCK", 5);
    sessionProps(out, s);
    database(out);
    out += ",DeadlockConnectionIntersections='";
    num(out, s.connectId);
    out += ' ';
    num(out, other.connectId);
    out += ' ';
    lockText(out, region, true);
    out += ',';
    num(out, other.connectId);
    out += ' ';
    num(out, s.connectId);
    out += ' ';
    lockText(out, region, true);
    out += '\'';
    context(out);
    out += '\n';
  }

  // The value is quoted with ' in 85 of 100 records and with " otherwise. The SELECT form ends in
  // a line feed before the closing quote, the INSERT form has none, and only the LIKE form repeats
  // the quote inside.
  void sqlText(std::string &out) {
    const std::string_view table = rng_.pick(kTables);
    const bool doubleQuoted = rng_.chance(15);
    const char q = doubleQuoted ? '"' : '\'';
    out += ",Sql=";
    out += q;
    switch (rng_.below(3)) {
    case 0:
      out += "SELECT\nT1._IDRRef,\nT1._Fld";
      num(out, rng_.between(100, 9999));
      out += "\nFROM dbo.";
      out += table;
      out += " T1\nWHERE ((T1._Fld";
      num(out, rng_.between(100, 9999));
      out += " = P1)) AND (T1._IDRRef = P2)\np_0: 0N\np_1: 0x";
      hex(out, 32);
      out += '\n';
      break;
    case 1:
      out += "INSERT INTO #tt";
      num(out, rng_.between(1, 99));
      out += " WITH(TABLOCK) (_Q_000_F_000RRef, _Q_000_F_001)\nSELECT\nT1._Fld";
      num(out, rng_.between(100, 9999));
      out += "RRef,\nSUM(T1._Fld";
      num(out, rng_.between(100, 9999));
      out += ")\nFROM dbo.";
      out += table;
      out += " T1\nGROUP BY T1._Fld";
      num(out, rng_.between(100, 9999));
      out += "RRef";
      break;
    default:
      // A text literal: the journal doubles the quote that encloses the value.
      out += "SELECT T1._Code, T1._Description FROM dbo.";
      out += table;
      out += " T1 WHERE T1._Description LIKE N";
      out += q;
      out += q;
      out += "%Склад%";
      out += q;
      out += q;
      out += " ORDER BY T1._Code";
      break;
    }
    out += q;
  }

  // Slow queries take 1 to 45 s, report up to 49999 rows, and always add a multi-line planSQLText
  // and a context. Quick ones take 40 µs to 0.99 s, report under 20 rows and carry a context half
  // the time.
  void dbmssql(std::string &out, bool slow) {
    const Session &s = session();
    prefix(out, slow ? rng_.between(1000000, 45000000) : rng_.between(40, 990000), "DBMSSQL", 5);
    sessionProps(out, s);
    database(out);
    out += ",Trans=";
    num(out, rng_.below(2));
    out += ",dbpid=";
    num(out, s.dbpid);
    sqlText(out);
    out += ",Rows=";
    num(out, rng_.below(slow ? 50000 : 20));
    out += ",RowsAffected=";
    if (rng_.chance(70))
      out += "-1";
    else
      num(out, rng_.below(500));
    if (slow) {
      out += ",planSQLText='\n";
      num(out, rng_.between(1, 90000));
      out += ", 1, 0.0032, 0.0002, 11, 0.0035, 1, |--Clustered Index Seek(OBJECT:([trade_prod]."
             "[dbo].";
      out += rng_.pick(kTables);
      out += ".[_ByPeriod] AS [T1]), SEEK:([T1].[_Fld";
      num(out, rng_.between(100, 9999));
      out += "]=[@P1]) ORDERED FORWARD)\n'";
    }
    if (slow || rng_.chance(50))
      context(out);
    out += '\n';
  }

  // Trans is 0 only for BeginTransaction, and only rollback records carry a context.
  void sdbl(std::string &out, std::string_view func) {
    const Session &s = session();
    prefix(out, rng_.between(1, 300), "SDBL", 3);
    sessionProps(out, s);
    database(out);
    out += ",Trans=";
    out += func == "BeginTransaction" ? '0' : '1';
    out += ",Func=";
    out += func;
    if (func == "RollbackTransaction")
      context(out);
    out += '\n';
  }

  void call(std::string &out) {
    const Session &s = session();
    prefix(out, rng_.between(1000, 9000000), "CALL", 0);
    sessionProps(out, s);
    context(out);
    out += ",Interface=bc15bd01-10bf-413c-a856-ddc907fcd123,IName=IVResourceRemoteConnection,"
           "Method=0,CallID=";
    num(out, rng_.between(1, 999999));
    out += ",MName=send,Memory=";
    num(out, rng_.between(0, 9000000));
    out += ",MemoryPeak=";
    num(out, rng_.between(0, 90000000));
    out += ",InBytes=";
    num(out, rng_.between(0, 900000));
    out += ",OutBytes=";
    num(out, rng_.between(0, 900000));
    out += ",CpuTime=";
    num(out, rng_.between(0, 9000000));
    out += '\n';
  }

  // Connection records have no session fields, so the same form serves both server and manager
  // folders.
  void conn(std::string &out) {
    prefix(out, 0, "CONN", 0);
    out += rmngr_ ? "process=rmngr,OSThread=" : "process=rphost,OSThread=";
    num(out, rng_.between(1000, 40000));
    out += ",ClientID=";
    num(out, rng_.between(1, 9000));
    if (rng_.chance(50)) {
      out += ",Txt='Ping direction statistics: address=192.168.10.";
      num(out, rng_.between(2, 250));
      out += ":";
      num(out, rng_.between(1540, 1600));
      out += ",pingTimeout=5000,pingPeriod=1000,period=10156,packetsSent=10,avgResponseTime=0'";
    } else {
      out += ",Txt=Outgoing connection closed";
    }
    out += '\n';
  }

  // The level is 1 or 5 with equal odds. Manager exceptions skip session fields and context; lock
  // exceptions use a fixed exception name, while plain ones use a random GUID.
  void excp(std::string &out, bool lock) {
    prefix(out, 0, "EXCP", rng_.chance(50) ? 1 : 5);
    if (rmngr_) {
      out += "process=rmngr,OSThread=";
      num(out, rng_.between(1000, 40000));
    } else {
      sessionProps(out, session());
    }
    out += ",Exception=";
    if (lock)
      out += "DataBaseException";
    else
      guid(out);
    out += ",Descr='src\\";
    out += lock ? "DataBase\\src\\DBMSSQLConn.cpp(" : "VResourceInfoBaseServerImpl.cpp(";
    num(out, rng_.between(100, 3000));
    out += "):\n";
    guid(out);
    out += ": ";
    out += lock ? rng_.pick(kLockExceptions) : rng_.pick(kPlainExceptions);
    out += '\'';
    if (!rmngr_)
      context(out);
    out += '\n';
  }

  // Every method draws from rng_ in a fixed order, so inserting, removing or reordering a draw
  // changes all later bytes for a given seed.
  Rng rng_;
  bool rmngr_;
  std::array<Session, 24> sessions_;
  std::string_view base_;
  // Set by append before any field is written and read by prefix.
  uint64_t time_ = 0;
};

constexpr uint64_t kMicrosPerHour = 3600ull * 1000000ull;

// Streams one hourly file: records until `target` bytes, stamped by the share already written.
class HourFileWriter {
public:
  // A zero target becomes 1, so the file still gets one record and the stamp division never
  // divides by zero. The byte-order mark waits in pending_ to open the first chunk.
  HourFileWriter(uint64_t seed, bool rmngr, uint64_t target, bool crlf, bool bom)
      : writer_(seed, rmngr), target_(target ? target : 1), crlf_(crlf) {
    if (bom)
      pending_ = "\xEF\xBB\xBF";
  }

  // Fills `chunk` with the next piece of the file; false once the file is complete.
  bool next(std::string &chunk, size_t chunkBytes) {
    chunk.clear();
    if (done_)
      return false;
    // pending_ is empty after the first call, so only the first chunk starts with the mark.
    chunk.swap(pending_);
    pending_.clear();
    // The size check comes before each record, so a chunk can exceed chunkBytes by up to one
    // record, and the last record can carry written_ past target_.
    while (chunk.size() < chunkBytes && written_ < target_) {
      // The stamp is the written share of the hour: a target of 1000000 with 250000 written gives
      // 900000000 µs, that is 15:00. Stamps never decrease, and the clamp keeps them below a full
      // hour.
      const uint64_t stamp = std::min<uint64_t>(
          kMicrosPerHour - 1,
          static_cast<uint64_t>(static_cast<double>(written_) / target_ * kMicrosPerHour));
      record_.clear();
      writer_.append(record_, stamp);
      ++records_;
      if (crlf_) {
        // Every LF of the record becomes CR LF, including line feeds inside quoted values.
        for (char c : record_) {
          if (c == '\n')
            chunk += '\r';
          chunk += c;
        }
      } else {
        chunk += record_;
      }
      // Progress counts the text with LF breaks, so the CRLF and BOM variants of a seed hold
      // the very same records.
      written_ += record_.size();
    }
    if (written_ >= target_)
      done_ = true;
    // The call that produces the last records still returns true with them; the next call sees
    // done_ and returns false, which ends the caller's loop.
    return !chunk.empty() || !done_;
  }

  uint64_t records() const { return records_; }

private:
  RecordWriter writer_;
  uint64_t target_;
  bool crlf_;
  bool done_ = false;
  uint64_t written_ = 0;
  uint64_t records_ = 0;
  std::string pending_, record_;
};

// An existing path counts as success only when it is a directory; an existing non-directory
// reports ENOTDIR.
bool makeDir(const std::string &path, std::string &error) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return true;
    error = path + ": " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
    return false;
  }
  error = path + ": " + std::strerror(errno);
  return false;
}

bool makeDirs(const std::string &path, std::string &error) {
  // Creates each prefix that ends before a '/' and then the whole path, so "out/a/b" makes "out",
  // "out/a" and "out/a/b". Starting at 1 skips the empty prefix of an absolute path, so "/tmp/x"
  // starts with "/tmp".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      if (!makeDir(path.substr(0, pos), error))
        return false;
    }
  }
  return true;
}

// Counts days from 1970-01-01 in the proleptic Gregorian calendar, with years starting in March so
// that leap days fall at year end. For 1970-01-01, era * 146097 + doe is 719468, which gives 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: day 0 gives 1970-01-01.
void civilFromDays(int64_t z, int &y, int &m, int &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

} // namespace

HourStamp addHours(const HourStamp &stamp, int64_t hours) {
  const int64_t total = daysFromCivil(stamp.year, stamp.month, stamp.day) * 24 + stamp.hour + hours;
  // Floor division keeps the hour in 0..23 for negative totals: a total of -1 gives day -1 and
  // hour 23.
  const int64_t days = total >= 0 ? total / 24 : (total - 23) / 24;
  HourStamp out;
  out.hour = static_cast<int>(total - days * 24);
  civilFromDays(days, out.year, out.month, out.day);
  return out;
}

std::string hourFileName(const HourStamp &stamp) {
  // Two-digit year, then month, day and hour: 2025-01-15 hour 10 gives "25011510.log".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d.log", stamp.year % 100, stamp.month, stamp.day,
                stamp.hour);
  return buf;
}

// Takes binary suffixes k, M and G in either case, so "64M" gives 64 * 2^20 = 67108864. Zero, a
// bare suffix, a sign, trailing text and values past UINT64_MAX after scaling all give nullopt.
std::optional<uint64_t> parseByteSize(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  uint64_t multiplier = 1;
  switch (text.back()) {
  case 'k':
  case 'K':
    multiplier = 1ull << 10;
    break;
  case 'm':
  case 'M':
    multiplier = 1ull << 20;
    break;
  case 'g':
  case 'G':
    multiplier = 1ull << 30;
    break;
  default:
    break;
  }
  if (multiplier != 1)
    text.remove_suffix(1);
  uint64_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() || value == 0)
    return std::nullopt;
  if (value > UINT64_MAX / multiplier)
    return std::nullopt;
  return value * multiplier;
}

// Accepts yyyy-mm-dd, which means hour 0, or yyyy-mm-ddThh; each field must parse over its full
// width.
std::optional<HourStamp> parseHourStamp(std::string_view text) {
  auto field = [&](size_t pos, size_t len, int &out) {
    if (pos + len > text.size())
      return false;
    auto res = std::from_chars(text.data() + pos, text.data() + pos + len, out);
    return res.ec == std::errc() && res.ptr == text.data() + pos + len;
  };
  HourStamp stamp;
  stamp.hour = 0;
  // The length test comes first, so text[4] and text[7] are in range.
  if (!(text.size() == 10 || text.size() == 13) || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  if (!field(0, 4, stamp.year) || !field(5, 2, stamp.month) || !field(8, 2, stamp.day))
    return std::nullopt;
  if (text.size() == 13 && (text[10] != 'T' || !field(11, 2, stamp.hour)))
    return std::nullopt;
  // Month and hour ranges are checked here. Day-in-month is checked after by a round trip:
  // 2025-02-30 normalises to 2025-03-02, whose day differs, so it is refused.
  if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.hour < 0 || stamp.hour > 23)
    return std::nullopt;
  // The day must exist in its month.
  if (addHours(stamp, 0).day != stamp.day)
    return std::nullopt;
  return stamp;
}

// Holds the whole text of one file in memory, built from the same chunks that generateJournal
// writes for the same arguments.
std::string generateJournalText(uint64_t seed, uint64_t bytes, bool rmngr, bool crlf, bool bom) {
  HourFileWriter file(seed, rmngr, bytes, crlf, bom);
  std::string text, chunk;
  while (file.next(chunk, 1 << 20))
    text += chunk;
  return text;
}

GenerateResult generateJournal(const GeneratorOptions &options) {
  GenerateResult result;
  // Zero or negative counts are refused before anything is created.
  if (options.processes < 1 || options.hours < 1) {
    result.error = "processes and hours must be at least 1";
    return result;
  }
  // The output folder and its missing parents are created before any subfolder.
  if (!makeDirs(options.outDir, result.error))
    return result;

  uint64_t seedState = options.seed;
  struct Folder {
    std::string name;
    bool rmngr;
    uint64_t bytesPerFile;
  };
  std::vector<Folder> folders;
  const uint64_t hours = static_cast<uint64_t>(options.hours);
  // The manager folder gets a twentieth of the total, and the server folders share the rest evenly
  // by process and hour. With 64M, 2 processes and 4 hours, that is 63753421 / 8 = 7969177 bytes
  // per server file and 3355443 / 4 = 838860 per manager file. Targets count LF text, so CRs and
  // byte-order marks add to the bytes on disk.
  const uint64_t managerShare = options.totalBytes / 20;
  const uint64_t serverShare = options.totalBytes - managerShare;
  for (int p = 0; p < options.processes; ++p) {
    // Pids in 1000..60999 come from one splitmix64 chain on the seed, taken in folder order, so
    // the same seed gives the same folder names.
    const uint64_t pid = 1000 + splitmix64(seedState) % 60000;
    folders.push_back({"rphost_" + std::to_string(pid), false,
                       serverShare / (hours * static_cast<uint64_t>(options.processes))});
  }
  folders.push_back({"rmngr_" + std::to_string(1000 + splitmix64(seedState) % 60000), true,
                     managerShare / hours});

  std::string chunk;
  for (size_t f = 0; f < folders.size(); ++f) {
    const std::string dir = options.outDir + "/" + folders[f].name;
    if (!makeDir(dir, result.error))
      return result;
    for (uint64_t h = 0; h < hours; ++h) {
      const std::string name = hourFileName(addHours(options.start, static_cast<int64_t>(h)));
      const std::string path = dir + "/" + name;
      FILE *out = std::fopen(path.c_str(), "wb");
      if (!out) {
        result.error = path + ": " + std::strerror(errno);
        return result;
      }
      // f is the folder index, with the manager folder last, and h is the hour index.
      HourFileWriter file(mixSeed(options.seed, f, h), folders[f].rmngr, folders[f].bytesPerFile,
                          options.crlf, options.bom);
      GeneratedFile info{folders[f].name + "/" + name, 0, 0};
      bool ok = true;
      // info.bytes counts what is actually written, CRs and mark included.
      while (file.next(chunk, 1 << 20)) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
          ok = false;
          break;
        }
        info.bytes += chunk.size();
      }
      // fclose runs even after a failed write, so the handle is released before the error return.
      if (std::fclose(out) != 0)
        ok = false;
      // The first failure returns with ok false; files written before it stay on disk and in
      // result.files.
      if (!ok) {
        result.error = path + ": " + std::strerror(errno);
        return result;
      }
      info.records = file.records();
      result.bytes += info.bytes;
      result.records += info.records;
      result.files.push_back(std::move(info));
    }
  }
  result.ok = true;
  return result;
}

} // namespace varnel::cli
