// Splitting a journal text into records and the orphan fragment.

#include "varnel/parser.h"

#include <cstring>

#include "byte_scan.h"
#include "js_text.h"
#include "record.h"

namespace varnel {

namespace {

// Eight bytes against a template: '9' stands for any decimal digit, every other byte for itself.
// A byte matches when its XOR with the template's byte ('0' for a digit) is at most 9 (digit) or 0.
struct WordTemplate {
  uint64_t pattern = 0, addend = 0;
  constexpr explicit WordTemplate(const char (&t)[9]) {
    for (int i = 0; i < 8; ++i) {
      const bool digit = t[i] == '9';
      pattern |= uint64_t(uint8_t(digit ? '0' : t[i])) << (8 * i);
      addend |= uint64_t(uint8_t(0x7F - (digit ? 9 : 0))) << (8 * i);
    }
  }
  bool matches(const char *p) const {
    uint64_t x;
    std::memcpy(&x, p, 8);
    x = little(x) ^ pattern;
    return (((x + addend) | x) & 0x8080808080808080ull) == 0;
  }
  static uint64_t little(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(x);
#else
    return x;
#endif
  }
};

// A record-start line: mm:ss.uuuuuu-d (two overlapping words, bytes 0-7 and 6-13).
constexpr WordTemplate kStartHead("99:99.99");
constexpr WordTemplate kStartTail("999999-9");

inline bool isRecordStart(const char *p, size_t len) {
  return len >= 14 && kStartHead.matches(p) && kStartTail.matches(p + 6);
}

// Walks the lines of `text` and hands every record text to `sink.record(rawLog)` and the orphan
// fragment to `sink.orphan(rawLog)`, in the order the records are listed.
template <class Sink> void walkRecords(std::string_view text, Sink &sink) {
  const char *b = text.data();
  const size_t n = text.size();
  std::string orphan;
  bool orphanHasLines = false;
  bool anyRecord = false;
  // The open record: from recStart to recEnd (end of its last line's content).
  bool open = false;
  size_t recStart = 0, recEnd = 0, firstLineEnd = 0, lineCount = 0;
  bool lastLineEmpty = false, hasCrlf = false;
  std::string joined;

  auto emitRecord = [&]() {
    std::string_view raw;
    if (lineCount == 2 && lastLineEmpty) {
      raw = text.substr(recStart, firstLineEnd - recStart);
    } else if (!hasCrlf) {
      raw = text.substr(recStart, recEnd - recStart);
    } else {
      // Line breaks written as CR LF: the CR belongs to the break.
      joined.clear();
      const std::string_view span = text.substr(recStart, recEnd - recStart);
      size_t from = 0;
      for (size_t lf = span.find('\n'); lf != std::string_view::npos;
           lf = span.find('\n', lf + 1)) {
        const size_t cut = (lf > from && span[lf - 1] == '\r') ? lf - 1 : lf;
        joined.append(span.data() + from, cut - from);
        joined += '\n';
        from = lf + 1;
      }
      joined.append(span.data() + from, span.size() - from);
      raw = joined;
    }
    sink.record(raw);
  };

  size_t pos = 0;
  detail::ByteScanner breaks(b, n, '\n');
  while (pos < n) {
    const size_t found = breaks.next();
    const bool nl = found < n;
    const size_t lineEnd = found;
    const bool crlf = nl && lineEnd > pos && b[lineEnd - 1] == '\r';
    const size_t contentEnd = crlf ? lineEnd - 1 : lineEnd;
    const char *line = b + pos;
    const size_t len = contentEnd - pos;
    if (isRecordStart(line, len)) {
      if (orphanHasLines) {
        sink.orphan(orphan);
        orphanHasLines = false;
      }
      if (open)
        emitRecord();
      open = anyRecord = true;
      recStart = pos;
      recEnd = firstLineEnd = contentEnd;
      lineCount = 1;
      lastLineEmpty = false;
      hasCrlf = false;
    } else if (open) {
      hasCrlf |= b[recEnd] == '\r'; // the previous line's break was CR LF
      recEnd = contentEnd;
      ++lineCount;
      lastLineEmpty = len == 0;
    } else if (!detail::isBlank(std::string_view(line, len))) {
      if (orphanHasLines)
        orphan += '\n';
      orphan.append(line, len);
      orphanHasLines = true;
    }
    pos = nl ? lineEnd + 1 : n;
  }
  if (open)
    emitRecord();
  if (!anyRecord && orphanHasLines)
    sink.orphan(orphan);
}

struct CollectAll {
  const detail::FileContext &file;
  std::vector<JournalEvent> &out;
  detail::RecordScratch scratch;
  void record(std::string_view raw) {
    out.emplace_back();
    detail::buildRecord(raw, detail::readFirstLine(raw), file, scratch, out.back());
  }
  void orphan(std::string_view raw) {
    out.emplace_back();
    detail::buildOrphan(raw, file, out.back());
  }
};

struct FilterSink {
  const detail::FileContext &file;
  NoiseStats &counters;
  const NoiseOptions &options;
  const std::function<void(JournalEvent &&)> &onKept;
  detail::RecordScratch scratch;
  JournalEvent ev;

  void record(std::string_view raw) {
    ++counters.totalParsed;
    const detail::FirstLine first = detail::readFirstLine(raw);
    const detail::NoiseBucket bucket = detail::classifyRecordText(raw, first, options);
    if (bucket != detail::NoiseBucket::Keep) {
      ++counters.dropped;
      detail::countDropped(counters, bucket);
      return;
    }
    ++counters.kept;
    // One event serves every kept record: buildRecord sets each field, and the strings keep
    // their buffers from one record to the next unless the receiver takes them.
    detail::buildRecord(raw, first, file, scratch, ev);
    onKept(std::move(ev));
  }
  void orphan(std::string_view raw) {
    ++counters.totalParsed;
    ++counters.kept;
    JournalEvent ev;
    detail::buildOrphan(raw, file, ev);
    onKept(std::move(ev));
  }
};

} // namespace

std::vector<JournalEvent> parseJournalText(std::string_view text, const JournalFileInfo &info) {
  const detail::FileContext file = detail::makeFileContext(info);
  std::vector<JournalEvent> out;
  // Records are large; counting the record starts first spares the copies of a growing list.
  size_t starts = 1;
  detail::ByteScanner breaks(text.data(), text.size(), '\n');
  for (size_t lineStart = 0; lineStart < text.size();) {
    starts += isRecordStart(text.data() + lineStart, text.size() - lineStart);
    const size_t nl = breaks.next();
    lineStart = nl + 1;
  }
  out.reserve(starts);
  CollectAll sink{file, out, {}};
  walkRecords(text, sink);
  return out;
}

void parseAndFilter(std::string_view text, const JournalFileInfo &info, NoiseStats &counters,
                    const NoiseOptions &options,
                    const std::function<void(JournalEvent &&)> &onKept) {
  const detail::FileContext file = detail::makeFileContext(info);
  FilterSink sink{file, counters, options, onKept, {}, {}};
  walkRecords(text, sink);
}

std::string orphanFingerprint(std::string_view utf8) {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t unit) {
    h ^= unit;
    h *= 16777619u;
  };
  for (size_t i = 0; i < utf8.size();) {
    size_t len;
    const uint32_t cp = detail::decodeAt(utf8, i, len);
    i += len;
    if (cp >= 0x10000) {
      mix(0xD800 + ((cp - 0x10000) >> 10));
      mix(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      mix(cp);
    }
  }
  char buf[8];
  size_t k = sizeof buf;
  do {
    buf[--k] = "0123456789abcdefghijklmnopqrstuvwxyz"[h % 36];
    h /= 36;
  } while (h);
  return std::string(buf + k, sizeof buf - k);
}

} // namespace varnel
