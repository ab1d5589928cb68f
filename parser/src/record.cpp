/*
 * Turns one raw journal record into a JournalEvent and sorts records into noise buckets.
 * readFirstLine cuts the event id, name and level from the first line. buildRecord then runs the
 * one-pass property scan, copies the values into the event, derives duration, dates and lock
 * status, and records parse diagnostics last. classifyRecordText picks a noise bucket from raw
 * text with only the lookups each kind needs, and buildOrphan fills a placeholder event for text
 * that is not a record. makeFileContext supplies the file date, hour and name that setDates falls
 * back on.
 */
#include "record.h"

#include <chrono>

#include "byte_scan.h"
#include "dates.h"
#include "js_number.h"
#include "js_text.h"
#include "varnel/parser.h"

namespace varnel::detail {

namespace {

constexpr size_t npos = std::string_view::npos;

// Kinds whose duration comes from the number after the hyphen in the event id; the others rely on
// Dur= or Duration= text.
bool isPrefixDurationEvent(EventKind k) {
  return k == EventKind::DBMSSQL || k == EventKind::TRPR || k == EventKind::TLOCK ||
         k == EventKind::TTIMEOUT || k == EventKind::TDEADLOCK || k == EventKind::SDBL ||
         k == EventKind::DBPOSTGRS;
}

bool isSqlEvent(EventKind k) {
  return k == EventKind::DBMSSQL || k == EventKind::DBPOSTGRS || k == EventKind::DBORACLE ||
         k == EventKind::DB2;
}

bool isLockEvent(EventKind k) {
  return k == EventKind::TLOCK || k == EventKind::TTIMEOUT || k == EventKind::TDEADLOCK;
}

// A few kinds get a fixed label; every other kind shows its event name as given.
std::string_view eventTypeLabel(EventKind k, std::string_view name) {
  switch (k) {
  case EventKind::EXCP:
    return "Исключение";
  case EventKind::CALL:
    return "Вызов";
  case EventKind::ERROR:
    return "Ошибка";
  case EventKind::DBMSSQL:
    return "SQL-запрос";
  case EventKind::CONN:
    return "Соединение";
  case EventKind::TRPR:
    return "Транзакция";
  case EventKind::UNPARSED:
    return "Не разобрано";
  default:
    return name;
  }
}

} // namespace

FirstLine readFirstLine(std::string_view rawLog) {
  // The pieces between the first three commas of the first line, sixteen bytes at a time.
  const size_t n = rawLog.size();
  const char *b = rawLog.data();
  size_t cuts[3];
  size_t found = 0;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // eqMask16 sets one bit per byte equal to the character. breaks & (0u - breaks) isolates the
    // lowest bit, and subtracting one keeps only the lower bits. A line feed at byte 3 gives
    // 0b1000 - 1 = 0b0111, so only commas in bytes 0-2 survive.
    const uint32_t breaks = eqMask16(b + i, '\n');
    uint32_t commas = eqMask16(b + i, ',');
    if (breaks)
      commas &= (breaks & (0u - breaks)) - 1; // commas before the first line feed
    while (commas && found < 3) {
      cuts[found++] = i + static_cast<size_t>(__builtin_ctz(commas));
      commas &= commas - 1;
    }
    // Stops once three commas are found or the line ends in this block. i becomes the line feed's
    // index, or n when there was none.
    if (found == 3 || breaks) {
      i = breaks ? i + static_cast<size_t>(__builtin_ctz(breaks)) : n;
      break;
    }
  }
  // Runs only when the block loop ran out of full blocks. If it stopped at a line feed, i already
  // points there and nothing happens.
  if (found < 3 && i + 16 > n) { // the tail shorter than sixteen bytes
    for (; i < n && b[i] != '\n'; ++i) {
      if (b[i] == ',') {
        cuts[found++] = i;
        if (found == 3)
          break;
      }
    }
  }
  const size_t lineEnd = i; // the end of the first line when it has fewer than three commas
  FirstLine f;
  // Example: `12:34.567890-15,DBMSSQL,4,` gives eventId `12:34.567890-15`, eventName `DBMSSQL` and
  // level `4`. With fewer commas, the last piece runs to the line end and later fields keep their
  // defaults.
  f.eventId = rawLog.substr(0, found > 0 ? cuts[0] : lineEnd);
  if (found == 0)
    return f;
  const size_t nameEnd = found > 1 ? cuts[1] : lineEnd;
  f.eventName = jsTrim(rawLog.substr(cuts[0] + 1, nameEnd - cuts[0] - 1));
  if (found == 1)
    return f;
  const size_t levelEnd = found > 2 ? cuts[2] : lineEnd;
  f.level = jsTrim(rawLog.substr(cuts[1] + 1, levelEnd - cuts[1] - 1));
  return f;
}

namespace {

int64_t prefixMicros(std::string_view eventId) {
  // A record's prefix has its hyphen at index 12 (mm:ss.uuuuuu-); other texts are searched.
  const size_t h = (eventId.size() > 12 && eventId[12] == '-') ? 12 : eventId.find('-');
  if (h == npos)
    return 0;
  // Reads the digit run after the hyphen: `12:34.567890-1500` gives 1500, and no hyphen gives 0.
  size_t e = h + 1;
  while (e < eventId.size() && isAsciiDigit(eventId[e]))
    ++e;
  return parseDigitsSaturated(eventId.substr(h + 1, e - h - 1));
}

// The trimmed value when it is all ASCII digits, else empty.
std::string_view digitsOnly(std::string_view v) {
  const std::string_view t = jsTrim(v);
  return allAsciiDigits(t) ? t : std::string_view();
}

// A value of exactly "0" counts as none, which routes a TLOCK to the TlockOk bucket.
std::string_view waitConnectionsOf(std::string_view plainValue) {
  const std::string_view t = digitsOnly(plainValue);
  return t == "0" ? std::string_view() : t;
}

// Only the first comma becomes a point, so "1,5" is read as 1.5.
std::optional<double> durationFromText(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == npos)
    return jsNumberFromDecimal(text);
  std::string copy(text);
  copy[comma] = '.';
  return jsNumberFromDecimal(copy);
}

bool excpMentionsLock(std::string_view rawLog) {
  static constexpr std::string_view kWords[] = {
      "deadlock", "взаимоблок", "блокировк", "lock request", "1222", "1205", "hyt00"};
  // The matcher over these words is built once and reused by every call.
  static const FoldedSearch search(kWords, sizeof kWords / sizeof kWords[0]);
  return search.foundIn(rawLog);
}

int64_t nowMillis(const JournalFileInfo &info) {
  // An explicit nowMs wins. Otherwise the system clock is read, or 0 is returned in a WebAssembly
  // build.
  if (info.nowMs)
    return static_cast<int64_t>(*info.nowMs);
#if defined(__wasm__)
  return 0; // the module has no clock; the caller passes nowMs
#else
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
#endif
}

// lastModified when it is a moment that has a date (the Date range is +-8.64e15 ms).
std::optional<int64_t> lastModifiedMoment(const JournalFileInfo &info) {
  // `!(x > 0)` also rejects NaN.
  if (!info.lastModified || !(*info.lastModified > 0) || *info.lastModified > 8.64e15)
    return std::nullopt;
  return static_cast<int64_t>(*info.lastModified);
}

// Sources in priority order: a full timestamp in the context, then one in the application name,
// then the file date and hour joined with the record's time. A date alone found in the context
// replaces the file date for the later steps. A 'T' at index 10 becomes a space so every form
// reads alike.
void setDates(JournalEvent &ev, const FileContext &file) {
  ev.dateStr = file.fileDate;
  if (auto ts = findTimestamp(ev.context)) {
    ev.fullDate.assign(ev.context, ts->pos, ts->len);
    if (ts->sepLen == 1 && ev.fullDate[10] == 'T')
      ev.fullDate[10] = ' ';
    ev.dateTime = timestampMillis(ev.context, *ts);
    return;
  }
  if (auto d = findDateOnly(ev.context))
    ev.dateStr.assign(ev.context, *d, 10);
  if (auto ts = findTimestamp(ev.application)) {
    ev.fullDate.assign(ev.application, ts->pos, ts->len);
    if (ts->sepLen == 1 && ev.fullDate[10] == 'T')
      ev.fullDate[10] = ' ';
    ev.dateTime = timestampMillis(ev.application, *ts);
    return;
  }
  // Room for a space, a colon, a two-character hour and the twelve-character time.
  ev.fullDate.reserve(ev.dateStr.size() + 16);
  ev.fullDate = ev.dateStr;
  ev.fullDate += ' ';
  ev.fullDate += file.fileHour;
  ev.fullDate += ':';
  ev.fullDate += ev.timeStr;
  ev.dateTime = fileClockMillis(ev.dateStr, file.fileHour, ev.timeStr);
}

// Joins an exception-ID line (when given) with every non-blank trimmed line of descr. The block is
// appended to context after a line feed, and an all-blank block leaves context untouched.
void appendExceptionDescription(JournalEvent &ev, std::string_view exception,
                                std::string_view descr) {
  std::string d;
  if (!exception.empty()) {
    d += "ID исключения: ";
    d += exception;
    d += '\n';
  }
  size_t start = 0;
  // `<=` lets the last line, which has no line feed after it, be read. An empty descr yields one
  // empty line and then stops.
  while (start <= descr.size()) {
    size_t nl = descr.find('\n', start);
    if (nl == npos)
      nl = descr.size();
    const std::string_view line = jsTrim(descr.substr(start, nl - start));
    if (!line.empty()) {
      d += line;
      d += '\n';
    }
    start = nl + 1;
  }
  const std::string_view trimmed = jsTrim(d);
  if (trimmed.empty())
    return;
  if (!ev.context.empty())
    ev.context += '\n';
  ev.context += trimmed;
}

// Copies `v` into `s` in place; an empty value (most properties of a record) only clears.
inline void setText(std::string &s, std::string_view v) {
  if (v.empty())
    s.clear();
  else
    s.assign(v.data(), v.size());
}

} // namespace

// Names are exact and case-sensitive, and switching on length first limits each lookup to a few
// comparisons. Unknown names give Other.
EventKind eventKindOf(std::string_view n) {
  auto is = [&n](std::string_view name) { return n == name; };
  switch (n.size()) {
  case 3:
    return is("DB2") ? EventKind::DB2 : EventKind::Other;
  case 4:
    return is("EXCP")   ? EventKind::EXCP
           : is("CALL") ? EventKind::CALL
           : is("CONN") ? EventKind::CONN
           : is("TRPR") ? EventKind::TRPR
           : is("SDBL") ? EventKind::SDBL
                        : EventKind::Other;
  case 5:
    return is("TLOCK") ? EventKind::TLOCK : is("ERROR") ? EventKind::ERROR : EventKind::Other;
  case 7:
    return is("DBMSSQL") ? EventKind::DBMSSQL : EventKind::Other;
  case 8:
    return is("TTIMEOUT")   ? EventKind::TTIMEOUT
           : is("DBORACLE") ? EventKind::DBORACLE
                            : EventKind::Other;
  case 9:
    return is("TDEADLOCK")   ? EventKind::TDEADLOCK
           : is("DBPOSTGRS") ? EventKind::DBPOSTGRS
           : is("_UNPARSED") ? EventKind::UNPARSED
                             : EventKind::Other;
  default:
    return EventKind::Other;
  }
}

// fileDate comes from the explicit value, else the date in the name, else the UTC date of the
// modification time, else the current time. fileHour comes from the name, else the UTC hour of the
// modification time, else "00"; it never uses the current time.
FileContext makeFileContext(const JournalFileInfo &info) {
  FileContext f;
  f.fileName = info.name;
  const FileDateFromName fromName = fileDateFromName(info.name);
  const auto modified = lastModifiedMoment(info);
  if (info.fileDate)
    f.fileDate = *info.fileDate;
  else if (!fromName.date.empty())
    f.fileDate = fromName.date;
  else
    f.fileDate = utcDateOf(modified ? *modified : nowMillis(info));
  if (!fromName.hour.empty())
    f.fileHour = fromName.hour;
  else
    f.fileHour = modified ? utcHourOf(*modified) : std::string("00");
  return f;
}

// For prefix-duration kinds, micros become seconds rounded to the millisecond: 1234567 gives
// 1234.567, rounded to 1235, then 1.235. A zero or missing result falls back to Dur=/Duration=
// text. A non-null hasDurationText means the scan already ran and durationText is its result; null
// means rawLog is searched here.
std::optional<double> recordDuration(EventKind kind, int64_t micros, const bool *hasDurationText,
                                     std::string_view durationText, std::string_view rawLog) {
  std::optional<double> candidate;
  if (isPrefixDurationEvent(kind))
    candidate = jsMathRound(static_cast<double>(micros) / 1000.0) / 1000.0;
  if (!candidate || *candidate == 0) {
    bool found;
    if (hasDurationText) {
      found = *hasDurationText;
    } else {
      found = findDurationText(rawLog, durationText);
    }
    if (found)
      candidate = durationFromText(durationText);
  }
  return candidate;
}

std::string_view sdblFunction(std::string_view sdblFunc, std::string_view rawLog) {
  return sdblFunc.empty() ? findFuncLetters(rawLog) : sdblFunc;
}

// Only TLOCK, SDBL and the four SQL kinds can be noise. A SQL event is fast when its duration is
// below slowSqlSec, and an unknown duration counts as 0.
NoiseBucket noiseBucket(EventKind kind, std::string_view waitConnections, std::string_view sdblFunc,
                        std::string_view rawLog, std::optional<double> durationSec,
                        const NoiseOptions &options) {
  if (kind == EventKind::TLOCK)
    return waitConnections.empty() ? NoiseBucket::TlockOk : NoiseBucket::Keep;
  if (kind == EventKind::SDBL) {
    const std::string_view f = sdblFunction(sdblFunc, rawLog);
    // Function names are compared exactly; a rollback is always kept.
    return f == "RollbackTransaction" ? NoiseBucket::Keep
           : f == "BeginTransaction"  ? NoiseBucket::SdblBegin
           : f == "CommitTransaction" ? NoiseBucket::SdblCommit
                                      : NoiseBucket::SdblOther;
  }
  if (isSqlEvent(kind) && !(durationSec.value_or(0.0) >= options.slowSqlSec))
    return NoiseBucket::SqlFast;
  return NoiseBucket::Keep;
}

NoiseDecision decideNoise(EventKind kind, std::string_view waitConnections,
                          std::string_view sdblFunc, std::string_view rawLog,
                          std::optional<double> durationSec, const NoiseOptions &options) {
  // Indexed by NoiseBucket's numeric value, so the order must follow that enum's declaration; Keep
  // is never looked up here.
  static constexpr const char *kNames[] = {"",           "tlockOk",   "sdblBegin",
                                           "sdblCommit", "sdblOther", "sqlFast"};
  const NoiseBucket b = noiseBucket(kind, waitConnections, sdblFunc, rawLog, durationSec, options);
  NoiseDecision d;
  if (b != NoiseBucket::Keep) {
    d.keep = false;
    d.bucket = kNames[static_cast<size_t>(b)];
  }
  return d;
}

// markers holds the scan's flags when buildRecord calls; a null pointer makes each check search
// rawLog through containsMarker instead. The error list is rebuilt on every call.
void diagnose(JournalEvent &ev, const bool *markers) {
  auto has = [&](Marker m, std::string_view key) {
    return markers ? markers[m] : containsMarker(ev.rawLog, key);
  };
  std::vector<std::string> &errs = ev.parseErrors;
  errs.clear();
  const std::string_view name = jsTrim(ev.eventName);
  const EventKind kind = eventKindOf(name);
  const bool orphan = kind == EventKind::UNPARSED;
  if (orphan)
    errs.emplace_back("orphan_fragment");
  else if (name.empty())
    errs.emplace_back("missing_event_name");
  // Orphans are exempt, and a record lacks a timestamp only when both its time and its event id
  // are empty.
  if (!orphan && ev.timeStr.empty() && ev.eventId.empty())
    errs.emplace_back("missing_timestamp");
  const bool tlock = kind == EventKind::TLOCK, ttimeout = kind == EventKind::TTIMEOUT,
             tdead = kind == EventKind::TDEADLOCK;
  const bool lockEvent = tlock || ttimeout || tdead;
  if (lockEvent && ev.connectId.empty())
    errs.emplace_back("lock_missing_connectId");
  if (ttimeout && ev.waitConnections.empty())
    errs.emplace_back("ttimeout_missing_WaitConnections");
  if (tdead && ev.deadlockIntersections.empty())
    errs.emplace_back("tdeadlock_missing_DeadlockConnectionIntersections");
  // The *_present_but_unparsed codes mean the key occurs in the raw text, in any case and at a
  // word start, yet no value came out of it.
  if (lockEvent && ev.regions.empty() && has(kMarkRegions, "Regions="))
    errs.emplace_back("regions_present_but_unparsed");
  if ((tlock || ttimeout) && ev.locks.empty() && has(kMarkLocks, "Locks="))
    errs.emplace_back("locks_present_but_unparsed");
  if ((kind == EventKind::DBMSSQL || kind == EventKind::DBPOSTGRS) && ev.sql.empty())
    errs.emplace_back(has(kMarkSql, "Sql=") ? "sql_present_but_unparsed" : "sql_event_missing_Sql");
  if (ev.context.empty() && has(kMarkContext, "Context="))
    errs.emplace_back("context_present_but_unparsed");
  if (ev.planSQLText.empty() && has(kMarkPlanSQLText, "planSQLText="))
    errs.emplace_back("planSQLText_present_but_unparsed");
  ev.parseIncomplete = !errs.empty();
}

// The fields set here are assigned or cleared rather than skipped, so an ev that held an earlier
// record carries none of those values forward.
void buildRecord(std::string_view rawLog, const FirstLine &first, const FileContext &file,
                 RecordScratch &scratch, JournalEvent &ev) {
  const EventKind kind = eventKindOf(first.eventName);
  RecordProperties &p = scratch.props;
  scanRecordProperties(rawLog, p);

  setText(ev.eventId, first.eventId);
  // The time is the first twelve characters of the event id, mm:ss.uuuuuu in a record prefix.
  setText(ev.timeStr, first.eventId.substr(0, 12));
  setText(ev.eventName, first.eventName);
  setText(ev.eventType, eventTypeLabel(kind, first.eventName));
  setText(ev.level, first.level);
  setText(ev.user, p.plain[kUsr]);
  setText(ev.computer, p.plain[kComputerName]);
  setText(ev.application, p.plain[kApplicationName]);
  const int64_t micros = prefixMicros(first.eventId);
  ev.durationMicros = micros;
  setText(ev.sql, p.quoted[kSql]);
  setText(ev.planSQLText, p.quoted[kPlanSQLText]);
  setText(ev.context, p.quoted[kContext]);
  setText(ev.connectId, digitsOnly(p.plain[kConnectID]));
  setText(ev.waitConnections, waitConnectionsOf(p.plain[kWaitConnections]));
  setText(ev.regions, p.quoted[kRegions]);
  setText(ev.locks, p.quoted[kLocks]);
  setText(ev.deadlockIntersections, p.quoted[kDeadlockIntersections]);
  setText(ev.processName, p.plain[kProcessName]);
  setText(ev.sessionId, p.plain[kSessionID]);
  setText(ev.dbms, jsTrim(p.plain[kDbms]));
  // Without a dbms property, the two SQL kinds get a default DBMS name.
  if (ev.dbms.empty()) {
    if (kind == EventKind::DBMSSQL)
      setText(ev.dbms, "MSSQL");
    if (kind == EventKind::DBPOSTGRS)
      setText(ev.dbms, "PostgreSQL");
  }
  setText(ev.trans, p.plain[kTrans]);
  ev.rowsAffected.reset();
  if (p.hasRowsAffected)
    ev.rowsAffected = parseDigitsSaturated(p.rowsAffectedDigits);
  if (kind == EventKind::SDBL)
    setText(ev.sdblFunc, p.plain[kFunc]);
  else
    ev.sdblFunc.clear();
  ev.summary.clear();
  ev.aiPrompt.clear();
  ev.parseRepairedByLlm = false;
  setText(ev.rawLog, rawLog);
  setText(ev.fileName, file.fileName);

  // The exception description joins context before setDates and diagnose run. A timestamp in it
  // can therefore date the event, and it counts as context in the diagnostics.
  const bool excp = kind == EventKind::EXCP;
  if (excp)
    appendExceptionDescription(ev, p.plain[kException], p.quoted[kDescr]);
  // Passing the scan's flag keeps recordDuration from searching the raw text again.
  ev.durationSec = recordDuration(kind, micros, &p.hasDurationText, p.durationText, rawLog);
  ev.isLockIncident = isLockEvent(kind) || (excp && excpMentionsLock(rawLog));
  setDates(ev, file);
  diagnose(ev, p.marker);
}

// Only the fields below are assigned; the others keep what ev held. diagnose searches rawLog
// itself here, and the _UNPARSED name makes it report orphan_fragment.
void buildOrphan(std::string_view rawLog, const FileContext &file, JournalEvent &ev) {
  ev.dateStr = file.fileDate;
  ev.fullDate = file.fileDate;
  ev.eventId = "orphan_" + orphanFingerprint(rawLog);
  ev.eventName = "_UNPARSED";
  ev.eventType = "Не разобрано";
  ev.application = file.fileName;
  ev.rawLog = rawLog;
  diagnose(ev, nullptr);
}

// Picks the noise bucket from raw text without the full scan. TLOCK reads WaitConnections, SDBL
// reads Func and the SQL kinds read their duration; every other kind is kept.
NoiseBucket classifyRecordText(std::string_view rawLog, const FirstLine &first,
                               const NoiseOptions &options) {
  const EventKind kind = eventKindOf(first.eventName);
  switch (kind) {
  case EventKind::TLOCK:
    return noiseBucket(kind, waitConnectionsOf(readPlainProperty(rawLog, "WaitConnections")), {},
                       rawLog, std::nullopt, options);
  case EventKind::SDBL:
    // readPlainProperty takes Func's whole value up to a comma. If it finds none, sdblFunction
    // falls back to the letters after a word-start Func=.
    return noiseBucket(kind, {}, readPlainProperty(rawLog, "Func"), rawLog, std::nullopt, options);
  case EventKind::DBMSSQL:
  case EventKind::DBPOSTGRS:
  case EventKind::DBORACLE:
  case EventKind::DB2:
    return noiseBucket(kind, {}, {}, rawLog,
                       recordDuration(kind, prefixMicros(first.eventId), nullptr, {}, rawLog),
                       options);
  default:
    return NoiseBucket::Keep;
  }
}

} // namespace varnel::detail
