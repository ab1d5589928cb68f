// The engine's entry points for the WebAssembly module.
//
// One request at a time: the caller copies a file into a buffer from vl_alloc, hands it over with
// vl_prepare (which answers the decoded length in UTF-16 units for the progress report), then
// vl_parse builds the kept records in chunks of bounded size and the run's counters as one JSON
// object. vl_release frees everything the request held.
//
// The text is parsed in pieces of about kPieceBytes that end right before a record-start line:
// such a piece parses exactly as it does inside the whole text (only the first piece can hold
// lines before the first record), and the engine is entered once per piece, so that the runtime
// can switch to its optimized code for the later pieces of a large file.
//
// A chunk of records is columnar: the records' text fields in two blobs (fields that are all
// ASCII, and the rest), each field written as its UTF-16 length in a table, and the numbers in a
// second table. The reader decodes each blob once and takes every field as a slice of it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/event_json.h"
#include "varnel/noise.h"
#include "varnel/parser.h"

#define VL_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// A chunk is closed once its blobs pass this many bytes; one record is never split between chunks.
constexpr size_t kChunkBytes = 8u << 20;
// Pieces end at the first record start after this many bytes.
constexpr size_t kDefaultPieceBytes = 1u << 20;

// In a field's table entry: the field's text is in the blob of non-ASCII fields.
constexpr uint32_t kWide = 0x80000000u;
// Flags of a record's table entry.
constexpr uint32_t kLockIncident = 1u, kParseIncomplete = 2u, kRepairedByLlm = 4u;

// The records of one chunk. Per record the table holds the flags, the number of parse errors,
// then one entry per text field in the order of JournalEvent (the parse errors' codes last);
// the numbers are dateTime, durationSec, durationMicros and rowsAffected, NaN for none.
struct Chunk {
  std::string ascii;
  std::u16string wide; // UTF-16: the reader's decoder turns it into text faster than UTF-8
  std::vector<uint32_t> table;
  std::vector<double> numbers;
  uint32_t records = 0;
  // Where the reader finds the above: ascii, its size, wide, its size in bytes, table, its
  // length, numbers, records.
  uint32_t layout[8] = {};
};

struct Request {
  char *input = nullptr; // buffer from vl_alloc, owned once handed to vl_prepare
  std::string decoded;   // decoded text when the input needed decoding
  std::string_view text; // the text to parse: into `input` or `decoded`
  std::vector<Chunk> chunks;
  std::string stats;
  uint32_t kept = 0;
  bool json = false; // the chunks hold JSON
};

Request request;
size_t pieceBytes = kDefaultPieceBytes;
// Records written as comma-joined JSON objects into a chunk's `ascii` instead of the columns;
// kept to compare the two ways of handing records over.
bool jsonRecords = false;

// Without exceptions the library's operator new answers null when memory cannot grow, and the
// caller would write through it into the bottom of linear memory. Stop at once instead: the trap
// reaches the caller as an error and the instance is not used again.
[[noreturn]] void outOfMemory() {
  __builtin_trap();
}

__attribute__((constructor)) void installOutOfMemoryHandler() {
  std::set_new_handler(outOfMemory);
}

void releaseInput() {
  std::free(request.input);
  request.input = nullptr;
  std::string().swap(request.decoded);
  request.text = {};
}

std::string_view view(const char *data, uint32_t length) {
  return length == 0 ? std::string_view() : std::string_view(data, length);
}

constexpr size_t kInvalid = static_cast<size_t>(-1);

// The length in UTF-16 code units of well-formed UTF-8, or kInvalid when decoding would replace
// anything. Most journal bytes are ASCII, taken eight at a time.
size_t wellFormedUtf16Length(std::string_view text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  size_t units = 0;
  while (i < n) {
    uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      units += 8;
    }
    if (i >= n)
      break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      ++units;
      continue;
    }
    size_t trail;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0)
        lower = 0xA0;
      if (lead == 0xED)
        upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0)
        lower = 0x90;
      if (lead == 0xF4)
        upper = 0x8F;
    } else {
      return kInvalid;
    }
    if (n - i - 1 < trail || p[i + 1] < lower || p[i + 1] > upper)
      return kInvalid;
    for (size_t k = 2; k <= trail; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return kInvalid;
    }
    units += trail == 3 ? 2 : 1;
    i += trail + 1;
  }
  return units;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The record-start rule of the parser: mm:ss.uuuuuu-d at the start of the line.
bool isRecordStart(std::string_view line) {
  if (line.size() < 14)
    return false;
  const char *p = line.data();
  return isDigit(p[0]) && isDigit(p[1]) && p[2] == ':' && isDigit(p[3]) && isDigit(p[4]) &&
         p[5] == '.' && isDigit(p[6]) && isDigit(p[7]) && isDigit(p[8]) && isDigit(p[9]) &&
         isDigit(p[10]) && isDigit(p[11]) && p[12] == '-' && isDigit(p[13]);
}

// End of the piece that starts at `from`: right after the first line feed at or past
// from + pieceBytes whose next line is a record start, or the end of the text.
size_t pieceEnd(std::string_view text, size_t from) {
  if (text.size() - from <= pieceBytes)
    return text.size();
  for (size_t lf = text.find('\n', from + pieceBytes - 1); lf != std::string_view::npos;
       lf = text.find('\n', lf + 1)) {
    if (isRecordStart(text.substr(lf + 1)))
      return lf + 1;
  }
  return text.size();
}

class ChunkWriter {
public:
  void add(const varnel::JournalEvent &e) {
    if (chunk_ == nullptr || chunk_->ascii.size() + 2 * chunk_->wide.size() >= kChunkBytes) {
      request.chunks.emplace_back();
      chunk_ = &request.chunks.back();
    }
    Chunk &c = *chunk_;
    ++c.records;
    if (jsonRecords) {
      if (c.records > 1)
        c.ascii.push_back(',');
      varnel::appendEventJson(c.ascii, e);
      return;
    }
    uint32_t flags = 0;
    if (e.isLockIncident)
      flags |= kLockIncident;
    if (e.parseIncomplete)
      flags |= kParseIncomplete;
    if (e.parseRepairedByLlm)
      flags |= kRepairedByLlm;
    c.table.push_back(flags);
    c.table.push_back(static_cast<uint32_t>(e.parseErrors.size()));
    c.numbers.push_back(e.dateTime ? static_cast<double>(*e.dateTime) : kNone);
    c.numbers.push_back(e.durationSec ? *e.durationSec : kNone);
    c.numbers.push_back(e.durationMicros ? static_cast<double>(*e.durationMicros) : kNone);
    c.numbers.push_back(e.rowsAffected ? static_cast<double>(*e.rowsAffected) : kNone);
    for (const std::string *field :
         {&e.dateStr,         &e.timeStr,   &e.eventId,     &e.eventName,
          &e.eventType,       &e.level,     &e.user,        &e.computer,
          &e.application,     &e.sql,       &e.planSQLText, &e.context,
          &e.summary,         &e.aiPrompt,  &e.fullDate,    &e.connectId,
          &e.waitConnections, &e.regions,   &e.locks,       &e.deadlockIntersections,
          &e.processName,     &e.sessionId, &e.dbms,        &e.trans,
          &e.sdblFunc,        &e.rawLog,    &e.fileName})
      text(c, *field);
    for (const std::string &code : e.parseErrors)
      text(c, code);
  }

private:
  static constexpr double kNone = __builtin_nan("");

  static void text(Chunk &c, std::string_view s) {
    if (s.empty()) {
      c.table.push_back(0);
      return;
    }
    size_t units = wellFormedUtf16Length(s);
    if (units == kInvalid) {
      // The engine builds its texts from decoded text; should one not be well formed, it goes
      // out as the reader's decoder would show it, so that the lengths stay in step.
      const std::string decoded = varnel::decodeUtf8Lossy(s);
      units = varnel::utf16Length(decoded);
      appendUtf16(c.wide, decoded, units);
      c.table.push_back(static_cast<uint32_t>(units) | kWide);
      return;
    }
    if (units == s.size()) {
      c.ascii += s;
      c.table.push_back(static_cast<uint32_t>(units));
    } else {
      appendUtf16(c.wide, s, units);
      c.table.push_back(static_cast<uint32_t>(units) | kWide);
    }
  }

  // Appends well-formed UTF-8 `s` of `units` UTF-16 code units.
  static void appendUtf16(std::u16string &out, std::string_view s, size_t units) {
    const size_t at = out.size();
    out.resize(at + units);
    char16_t *o = out.data() + at;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
      const uint32_t lead = p[i];
      if (lead < 0x80) {
        *o++ = static_cast<char16_t>(lead);
        ++i;
      } else if (lead < 0xE0) {
        *o++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[i + 1] & 0x3F));
        i += 2;
      } else if (lead < 0xF0) {
        *o++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) |
                                     (p[i + 2] & 0x3F));
        i += 3;
      } else {
        const uint32_t cp = ((lead & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) |
                            ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        i += 4;
      }
    }
  }

  Chunk *chunk_ = nullptr;
};

uint32_t address(const void *p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

VL_EXPORT("vl_alloc") void *vl_alloc(uint32_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

VL_EXPORT("vl_free") void vl_free(void *pointer) {
  std::free(pointer);
}

VL_EXPORT("vl_release") void vl_release() {
  releaseInput();
  std::vector<Chunk>().swap(request.chunks);
  std::string().swap(request.stats);
  request.kept = 0;
  request.json = false;
}

// Sets the size after which a piece of the text ends (at the next record start); 0 restores the
// default. Answers the size now in use.
VL_EXPORT("vl_set_piece_bytes") uint32_t vl_set_piece_bytes(uint32_t bytes) {
  pieceBytes = bytes == 0 ? kDefaultPieceBytes : bytes;
  return static_cast<uint32_t>(pieceBytes);
}

// 1: records as JSON (the whole chunk in its first blob), 0: columns. Answers the setting it
// replaces.
VL_EXPORT("vl_set_json_records") uint32_t vl_set_json_records(uint32_t json) {
  const bool previous = jsonRecords;
  jsonRecords = json != 0;
  return previous ? 1 : 0;
}

// The form of the records of the last vl_parse: 1 JSON, 0 columns.
VL_EXPORT("vl_json_records") uint32_t vl_json_records() {
  return request.json ? 1 : 0;
}

// Takes ownership of `input`. With `decodeBytes` the bytes are decoded as a file's contents
// (leading byte-order mark dropped, invalid sequences replaced); without it they are taken as the
// UTF-8 form of a text as given. Answers the text's length in UTF-16 code units.
VL_EXPORT("vl_prepare") uint32_t vl_prepare(char *input, uint32_t length, uint32_t decodeBytes) {
  vl_release();
  request.input = input;
  if (decodeBytes != 0) {
    // Well-formed bytes are parsed where they are, without the byte-order mark; anything else
    // goes through the decoder, which replaces what is not well formed.
    std::string_view bytes = view(input, length);
    const bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const size_t units = wellFormedUtf16Length(body);
    if (units != kInvalid) {
      request.text = body;
      return static_cast<uint32_t>(units);
    }
    request.decoded = varnel::decodeUtf8Lossy(bytes);
    std::free(request.input);
    request.input = nullptr;
    request.text = request.decoded;
  } else {
    request.text = view(input, length);
  }
  return static_cast<uint32_t>(varnel::utf16Length(request.text));
}

// Parses the prepared text and answers the number of kept records. The name and the relative
// path are UTF-8 buffers that stay with the caller; the module has no clock, so the caller gives
// the current time for files whose date comes from neither the name nor lastModified.
VL_EXPORT("vl_parse")
uint32_t vl_parse(const char *name, uint32_t nameLength, const char *relativePath,
                  uint32_t relativePathLength, double lastModified, uint32_t hasLastModified,
                  double nowMs) {
  varnel::JournalFileInfo info;
  if (std::isfinite(nowMs))
    info.nowMs = nowMs;
  info.name = std::string(view(name, nameLength));
  if (hasLastModified != 0)
    info.lastModified = lastModified;
  info.webkitRelativePath = std::string(view(relativePath, relativePathLength));

  varnel::NoiseStats counters = varnel::createNoiseStats();
  request.json = jsonRecords;
  ChunkWriter writer;
  const std::function<void(varnel::JournalEvent &&)> onKept =
      [&writer](varnel::JournalEvent &&event) {
        writer.add(event);
        ++request.kept;
      };
  const std::string_view text = request.text;
  for (size_t from = 0; from < text.size();) {
    const size_t end = pieceEnd(text, from);
    varnel::parseAndFilter(text.substr(from, end - from), info, counters, varnel::NoiseOptions{},
                           onKept);
    from = end;
  }
  releaseInput();
  for (Chunk &c : request.chunks) {
    c.layout[0] = address(c.ascii.data());
    c.layout[1] = static_cast<uint32_t>(c.ascii.size());
    c.layout[2] = address(c.wide.data());
    c.layout[3] = static_cast<uint32_t>(2 * c.wide.size());
    c.layout[4] = address(c.table.data());
    c.layout[5] = static_cast<uint32_t>(c.table.size());
    c.layout[6] = address(c.numbers.data());
    c.layout[7] = c.records;
  }
  varnel::appendNoiseStatsJson(request.stats, counters);
  return request.kept;
}

VL_EXPORT("vl_chunk_count") uint32_t vl_chunk_count() {
  return static_cast<uint32_t>(request.chunks.size());
}

// The eight words that say where the chunk's parts are (see Chunk::layout), or null.
VL_EXPORT("vl_chunk_layout") const uint32_t *vl_chunk_layout(uint32_t index) {
  return index < request.chunks.size() ? request.chunks[index].layout : nullptr;
}

VL_EXPORT("vl_stats_data") const char *vl_stats_data() {
  return request.stats.data();
}

VL_EXPORT("vl_stats_size") uint32_t vl_stats_size() {
  return static_cast<uint32_t>(request.stats.size());
}
