/*
 * Collects counts for a parse run and renders them as a readable summary. countNoiseVerdict
 * classifies every parsed record into NoiseStats, and ParseCounts::countRecord tallies the records
 * that are written out. Per-file ParseCounts are combined with +=, and formatSummary turns the
 * totals into Russian text lines. Each line goes through a printf-style helper that writes into a
 * fixed 512-byte buffer.
 */
#include "parse_summary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace varnel::cli {

// Incidents are chosen by event name in an if/else chain, so one record adds at most one incident.
// A TLOCK counts as a wait only when it lists waiting connections, so a TLOCK with an empty
// waitConnections goes into byEvent but into no incident.
void ParseCounts::countRecord(const JournalEvent &event) {
  ++records;
  ++byEvent[event.eventName];
  if (event.eventName == "TTIMEOUT")
    ++incidents.ttimeout;
  else if (event.eventName == "TDEADLOCK")
    ++incidents.tdeadlock;
  else if (event.eventName == "TLOCK" && !event.waitConnections.empty())
    ++incidents.tlockWaits;
  else if (event.eventName == "EXCP" && event.isLockIncident)
    ++incidents.lockExceptions;
}

// byEvent is merged key by key, and operator[] starts a name missing on this side at zero, so the
// totals do not depend on the order in which files are merged.
ParseCounts &ParseCounts::operator+=(const ParseCounts &other) {
  files += other.files;
  failedFiles += other.failedFiles;
  bytes += other.bytes;
  records += other.records;
  noise += other.noise;
  // Iterates the other side's map, so names seen only in `other` are added and names seen only
  // here stay unchanged.
  for (const auto &[name, count] : other.byEvent)
    byEvent[name] += count;
  incidents.ttimeout += other.incidents.ttimeout;
  incidents.tdeadlock += other.incidents.tdeadlock;
  incidents.tlockWaits += other.incidents.tlockWaits;
  incidents.lockExceptions += other.incidents.lockExceptions;
  return *this;
}

// A kept record stops after the kept count. A dropped one lands in exactly one of six buckets, so
// totalParsed == kept + dropped and dropped equals the sum of the buckets.
void countNoiseVerdict(NoiseStats &noise, const JournalEvent &event) {
  const NoiseDecision decision = classifyNoise(event);
  ++noise.totalParsed;
  if (decision.keep) {
    ++noise.kept;
    return;
  }
  ++noise.dropped;
  // Bucket names are compared as strings against what classifyNoise returns. An unrecognised name
  // falls into otherNoise rather than going uncounted.
  if (decision.bucket == "tlockOk")
    ++noise.tlockOk;
  else if (decision.bucket == "sdblBegin")
    ++noise.sdblBegin;
  else if (decision.bucket == "sdblCommit")
    ++noise.sdblCommit;
  else if (decision.bucket == "sdblOther")
    ++noise.sdblOther;
  else if (decision.bucket == "sqlFast")
    ++noise.sqlFast;
  else
    ++noise.otherNoise;
}

namespace {

// The format attribute tells the compiler that argument 2 is a printf format whose values start at
// argument 3, so mismatched arguments are diagnosed.
void line(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string &out, const char *format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the whole text would have had. A 600-byte line gives n = 600, but
  // only 511 bytes are appended, because the last byte of buf holds the terminator. A negative n
  // appends nothing but still adds the newline.
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0)
    out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
  out += '\n';
}

// %llu needs an unsigned long long, and uint64_t may be a different type of the same width, so
// every counter is cast before it is printed.
unsigned long long u(uint64_t value) {
  return static_cast<unsigned long long>(value);
}

} // namespace

std::string formatSummary(const ParseCounts &counts, const SummaryContext &context) {
  std::string out;
  // Bytes are divided by 1048576, so 3145728 bytes prints as 3.0 MiB.
  const double mib = static_cast<double>(counts.bytes) / (1024.0 * 1024.0);
  line(out, "Варнель: разбор технологического журнала");
  line(out, "Файлов: %llu", u(counts.files));
  if (counts.failedFiles)
    line(out, "Файлов не прочитано: %llu", u(counts.failedFiles));
  line(out, "Байт: %llu (%.1f МиБ)", u(counts.bytes), mib);
  line(out, "Записей разобрано: %llu", u(counts.noise.totalParsed));
  line(out, "Записей оставлено: %llu", u(counts.noise.kept));
  // With the filter off, `records` counts every record written out, which is shown next to the
  // smaller kept count the filter would have produced.
  if (!context.noiseFilter)
    line(out,
         "Фильтр шума выключен: выведены все записи (%llu); счётчики ниже показывают, что "
         "фильтр отбросил бы",
         u(counts.records));
  const NoiseStats &n = counts.noise;
  line(out, "Счётчики фильтра шума:");
  // The table order is the printed order. Each label starts with the counter's English name, which
  // is the text tests use to find the line.
  const std::pair<const char *, uint64_t> noiseRows[] = {
      {"totalParsed (всего записей)", n.totalParsed},
      {"kept (оставлено)", n.kept},
      {"dropped (отброшено)", n.dropped},
      {"tlockOk (TLOCK без ожидания)", n.tlockOk},
      {"sdblBegin (SDBL BeginTransaction)", n.sdblBegin},
      {"sdblCommit (SDBL CommitTransaction)", n.sdblCommit},
      {"sdblOther (прочие SDBL)", n.sdblOther},
      {"sqlFast (SQL быстрее 1 с)", n.sqlFast},
      {"otherNoise (прочий шум)", n.otherNoise},
  };
  for (const auto &[label, value] : noiseRows)
    line(out, "  %s: %llu", label, u(value));

  line(out,
       context.noiseFilter ? "Записи по событиям (оставленные):" : "Записи по событиям (все):");
  std::vector<std::pair<std::string, uint64_t>> events(counts.byEvent.begin(),
                                                       counts.byEvent.end());
  // unordered_map iteration order is unspecified, so rows are sorted by count descending with ties
  // broken by name ascending. This keeps the text identical between runs and thread counts.
  std::sort(events.begin(), events.end(), [](const auto &a, const auto &b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  for (const auto &[name, count] : events)
    line(out, "  %s: %llu", name.empty() ? "Неизвестно" : name.c_str(), u(count));

  line(out, "Инциденты блокировок:");
  line(out, "  TTIMEOUT (таймауты ожидания блокировки): %llu", u(counts.incidents.ttimeout));
  line(out, "  TDEADLOCK (взаимоблокировки): %llu", u(counts.incidents.tdeadlock));
  line(out, "  TLOCK с ожиданием: %llu", u(counts.incidents.tlockWaits));
  line(out, "  EXCP, связанные с блокировками: %llu", u(counts.incidents.lockExceptions));

  // A zero or negative duration would divide by zero, so the speed then prints as 0. For example,
  // 10 MiB in 2 s prints 5.0.
  const double speed = context.seconds > 0 ? mib / context.seconds : 0;
  line(out, "Время: %.3f с, потоков: %d, скорость: %.1f МиБ/с", context.seconds, context.threads,
       speed);
  return out;
}

} // namespace varnel::cli
