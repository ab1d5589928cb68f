/*
 * Finds the values of a fixed set of "key=" properties in one record's text. scanRecordProperties
 * visits every '=' once. Two per-byte bitmask tables, built from the last two characters of each
 * key name, narrow each '=' to the few keys that could end there. Those candidates are then
 * verified by exact or case-folded comparison, and the scan stops early once every key is settled.
 * The positions it keeps are turned into plain, quoted, duration and row-count values afterwards,
 * while the single-key helpers apply the same rules through direct searches.
 */
#include "properties.h"

#include <array>
#include <cstring>

#include "byte_scan.h"
#include "js_text.h"

namespace varnel::detail {

// Order matches the PlainKey enum, whose values index the scan's output. These names are matched
// byte for byte and case-sensitively, so the "t:" and "p:" prefixes are part of the key.
const std::string_view kPlainKeyNames[kPlainKeyCount] = {
    "Usr",         "t:computerName",  "t:applicationName",
    "t:connectID", "WaitConnections", "p:processName",
    "SessionID",   "Trans",           "Func",
    "dbms",        "Exception"};
// Order matches QuotedKey. These names are matched exactly as written, and quotedForm searches for
// the same spellings when it resumes past an occurrence that did not close.
const std::string_view kQuotedKeyNames[kQuotedKeyCount] = {
    "Sql",  "Context", "planSQLText", "Regions", "Locks", "DeadlockConnectionIntersections",
    "Descr"};
// Order matches Marker. The names are lower case because markers are compared after ASCII
// lower-casing.
const std::string_view kMarkerNames[kMarkerCount] = {"regions", "locks", "sql", "context",
                                                     "plansqltext"};

namespace {

constexpr size_t npos = std::string_view::npos;

// Plain and Quoted are matched case-sensitively. Every other kind ignores ASCII case and matches
// only when no word character precedes the key.
enum class Kind : uint8_t { Plain, Quoted, Marker, Dur, Duration, RowsAffected };

struct KeyDef {
  std::string_view name; // lower case for the case-insensitive kinds
  Kind kind;
  // Slot in the kind's own enum (PlainKey, QuotedKey or Marker); it is 0 and unused for the three
  // single keys.
  uint8_t index;
};

// 11 plain, 7 quoted, 5 markers and 3 single keys give 26 definitions. Each owns one bit of a
// uint32_t mask, so the total must stay at or below 32.
constexpr size_t kDefCount =
    size_t{kPlainKeyCount} + size_t{kQuotedKeyCount} + size_t{kMarkerCount} + 3;

// last1[c] holds a bit for every definition whose name ends with byte c, and last2[c] a bit for
// every one whose next-to-last byte is c. ANDing the two for the bytes just before an '=' leaves
// only keys that could end there.
struct Tables {
  std::array<KeyDef, kDefCount> defs{};
  uint32_t last1[256] = {};
  uint32_t last2[256] = {};
};

bool caseInsensitive(Kind k) {
  return k != Kind::Plain && k != Kind::Quoted;
}

// Definitions are laid out in kind order, so bit d of both tables stands for defs[d]. Example:
// "Usr" sets its bit in last1['r'] and last2['s'], while "dur" also adds last1['R'] and
// last2['U'].
Tables buildTables() {
  Tables t;
  size_t i = 0;
  for (uint8_t k = 0; k < kPlainKeyCount; ++k)
    t.defs[i++] = {kPlainKeyNames[k], Kind::Plain, k};
  for (uint8_t k = 0; k < kQuotedKeyCount; ++k)
    t.defs[i++] = {kQuotedKeyNames[k], Kind::Quoted, k};
  for (uint8_t k = 0; k < kMarkerCount; ++k)
    t.defs[i++] = {kMarkerNames[k], Kind::Marker, k};
  t.defs[i++] = {"dur", Kind::Dur, 0};
  t.defs[i++] = {"duration", Kind::Duration, 0};
  t.defs[i++] = {"rowsaffected", Kind::RowsAffected, 0};
  for (size_t d = 0; d < kDefCount; ++d) {
    const KeyDef &def = t.defs[d];
    const uint32_t bit = uint32_t{1} << d;
    // Every name has at least two characters, so both indexes stay inside the name.
    const auto c1 = static_cast<unsigned char>(def.name[def.name.size() - 1]);
    const auto c2 = static_cast<unsigned char>(def.name[def.name.size() - 2]);
    t.last1[c1] |= bit;
    t.last2[c2] |= bit;
    // Case-insensitive names are stored lower case, so the upper-case byte is added too; "DUR="
    // then passes the filter, and the full comparison folds case later.
    if (caseInsensitive(def.kind)) {
      auto upper = [](unsigned char c) -> unsigned char {
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
      };
      t.last1[upper(c1)] |= bit;
      t.last2[upper(c2)] |= bit;
    }
  }
  return t;
}

const Tables &tables() {
  // Built once on first use, so every later scan only reads the tables.
  static const Tables t = buildTables();
  return t;
}

// Compares lower.size() bytes at p, each lower-cased first; the caller must guarantee that many
// bytes exist at p.
bool equalsIgnoreAsciiCase(const char *p, std::string_view lower) {
  for (size_t i = 0; i < lower.size(); ++i)
    if (asciiLower(p[i]) != lower[i])
      return false;
  return true;
}

// Whether the `len` bytes at a and b are equal; key names are short, so no library call.
inline bool sameBytes(const char *a, const char *b, size_t len) {
  auto word = [](const char *p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  // From eight bytes up, whole words are compared, and the last word may overlap bytes already
  // checked. With len 11, bytes 0-7 are compared and then bytes 3-10.
  if (len >= 8) {
    for (size_t i = 0; i + 8 < len; i += 8)
      if (word(a + i) != word(b + i))
        return false;
    return word(a + len - 8) == word(b + len - 8);
  }
  for (size_t i = 0; i < len; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// A comma is allowed because durations may use it as the decimal separator.
bool durationChar(char c) {
  return isAsciiDigit(c) || c == ',' || c == '.';
}

// Index of the first character at or after `from` that fails pred, or text.size().
size_t runEnd(std::string_view text, size_t from, bool (*pred)(char)) {
  while (from < text.size() && pred(text[from]))
    ++from;
  return from;
}

bool isDigitChar(char c) {
  return isAsciiDigit(c);
}
bool isLatinLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The plain rule's value: from `from` up to the next comma or line feed.
std::string_view plainValueAt(std::string_view text, size_t from) {
  return text.substr(from, findEither(text, from, ',', '\n') - from);
}

// Index of the '=' of the next "key=" + quote at or after key start `from`, or npos.
size_t nextQuotedOccurrence(std::string_view text, std::string_view key, char quote, size_t from) {
  // Each search restarts one byte after the previous key start, so overlapping occurrences are
  // still tried.
  for (size_t k = text.find(key, from); k != npos; k = text.find(key, k + 1)) {
    const size_t eq = k + key.size();
    if (eq + 1 < text.size() && text[eq] == '=' && text[eq + 1] == quote)
      return eq;
  }
  return npos;
}

// The quoted form of one kind, starting from the first occurrence whose '=' is at `eq`.
bool quotedForm(std::string_view text, std::string_view key, char quote, size_t eq,
                std::string_view &out) {
  // Only the first candidate gets a full findClosingQuote scan; later ones rely on the quote-run
  // check below.
  bool scannedOnce = false;
  const size_t n = text.size();
  while (eq != npos) {
    const size_t from = eq + 2;
    if (!scannedOnce) {
      const size_t close = findClosingQuote(text, from, quote);
      if (close != npos) {
        out = text.substr(from, close - from);
        return true;
      }
      scannedOnce = true;
    } else {
      // After one failed scan, a later opening can only close within the run of quotes it
      // starts with: past that run its scan walks the same characters as the failed one.
      size_t run = 0;
      while (from + run < n && text[from + run] == quote)
        ++run;
      // An odd run followed by a comma or the end closes the value. For `Sql='',` the run is 1 and
      // the value is empty; for `Sql='''',` the run is 3 and the value is `''`.
      if ((run & 1) && (from + run == n || text[from + run] == ',')) {
        out = text.substr(from, run - 1);
        return true;
      }
    }
    // eq - key.size() is the current key's start, so the next search begins one byte after it.
    eq = nextQuotedOccurrence(text, key, quote, eq - key.size() + 1);
  }
  return false;
}

// First "key=" (key in any letter case, not after a word character) whose next character
// satisfies `next` (or any when null); index of its '=' or npos.
size_t findMarkerEq(std::string_view text, std::string_view lowerKey, bool (*next)(char)) {
  const size_t len = lowerKey.size();
  const char *b = text.data();
  const size_t n = text.size();
  for (size_t e = text.find('='); e != npos; e = text.find('=', e + 1)) {
    // The key must end right before the '='; when e < len there is no room for it.
    if (e < len || !equalsIgnoreAsciiCase(b + e - len, lowerKey))
      continue;
    // When e == len the key opens the text, so there is no preceding character to test.
    if (e > len && isWordChar(b[e - len - 1]))
      continue;
    if (next && !(e + 1 < n && next(b[e + 1])))
      continue;
    return e;
  }
  return npos;
}

} // namespace

// memchr jumps from quote to quote. A quote followed by another is a doubled quote inside the
// value, and both are skipped; any other non-closing quote is skipped alone. Example: for
// `'a''b',x` with from 1, the pair at 2-3 is skipped and the quote at 5 precedes a comma, so 5 is
// returned and the value keeps both doubled quotes.
size_t findClosingQuote(std::string_view text, size_t from, char quote) {
  const size_t n = text.size();
  const char *b = text.data();
  size_t i = from;
  while (i < n) {
    const void *hit = std::memchr(b + i, quote, n - i);
    if (!hit)
      return npos;
    const size_t j = static_cast<size_t>(static_cast<const char *>(hit) - b);
    if (j + 1 == n || b[j + 1] == ',')
      return j;
    i = (b[j + 1] == quote) ? j + 2 : j + 1;
  }
  return npos;
}

// '=' positions are gathered in one pass and values are cut only afterwards. plainEq keeps the
// first qualifying '=' per plain key. anyEq, dqEq and sqEq keep, per quoted key, the first '=' of
// any form, of the double-quoted form and of the single-quoted form.
void scanRecordProperties(std::string_view text, RecordProperties &out) {
  const Tables &t = tables();
  const char *b = text.data();
  const size_t n = text.size();
  size_t plainEq[kPlainKeyCount];
  size_t anyEq[kQuotedKeyCount], dqEq[kQuotedKeyCount], sqEq[kQuotedKeyCount];
  for (auto &p : plainEq)
    p = npos;
  for (size_t k = 0; k < kQuotedKeyCount; ++k)
    anyEq[k] = dqEq[k] = sqEq[k] = npos;
  size_t durEq = npos, durationEq = npos, rowsEq = npos;
  for (auto &m : out.marker)
    m = false;

  // Holds one bit per unresolved definition, and the loop ends as soon as none remain. Shifting a
  // uint32_t by 32 is undefined, hence the separate all-ones case.
  uint32_t pending = (kDefCount == 32) ? ~uint32_t{0} : ((uint32_t{1} << kDefCount) - 1);
  ByteScanner equals(b, n, '=');
  while (pending) {
    const size_t e = equals.next();
    // next() yields n or more once no '=' is left.
    if (e >= n)
      break;
    // Every key name has at least three characters, so an '=' before index 3 cannot end one.
    if (e < 3)
      continue;
    uint32_t m = t.last1[static_cast<unsigned char>(b[e - 1])] &
                 t.last2[static_cast<unsigned char>(b[e - 2])] & pending;
    // Candidates are taken lowest bit first, and each is removed from m before it is checked, so
    // `continue` moves to the next candidate.
    while (m) {
      const unsigned d = static_cast<unsigned>(__builtin_ctz(m));
      m &= m - 1;
      const KeyDef &def = t.defs[d];
      const size_t len = def.name.size();
      if (e < len)
        continue;
      const char next = (e + 1 < n) ? b[e + 1] : '\0';
      const bool hasNext = e + 1 < n;
      if (def.kind == Kind::Plain || def.kind == Kind::Quoted) {
        if (!sameBytes(b + e - len, def.name.data(), len))
          continue;
        if (def.kind == Kind::Plain) {
          // A plain key followed by a comma, a line feed or nothing stays pending, so a later
          // occurrence that has a value can still win.
          if (hasNext && next != ',' && next != '\n') {
            plainEq[def.index] = e;
            pending &= ~(uint32_t{1} << d);
          }
        } else {
          // A quoted key stays pending until both quote forms are seen, because the double-quoted
          // form is preferred and the single-quoted one is the fallback.
          const uint8_t k = def.index;
          if (anyEq[k] == npos)
            anyEq[k] = e;
          if (hasNext && next == '"' && dqEq[k] == npos)
            dqEq[k] = e;
          if (hasNext && next == '\'' && sqEq[k] == npos)
            sqEq[k] = e;
          if (dqEq[k] != npos && sqEq[k] != npos)
            pending &= ~(uint32_t{1} << d);
        }
        continue;
      }
      // The remaining kinds fold case and need a non-word character or the text start before the
      // key.
      if (!equalsIgnoreAsciiCase(b + e - len, def.name))
        continue;
      if (e > len && isWordChar(b[e - len - 1]))
        continue;
      // A marker is settled by its first occurrence. Dur and Duration need a digit, comma or point
      // next, and RowsAffected needs a digit; otherwise they stay pending.
      switch (def.kind) {
      case Kind::Marker:
        out.marker[def.index] = true;
        break;
      case Kind::Dur:
        if (!(hasNext && durationChar(next)))
          continue;
        durEq = e;
        break;
      case Kind::Duration:
        if (!(hasNext && durationChar(next)))
          continue;
        durationEq = e;
        break;
      default: // RowsAffected
        if (!(hasNext && isAsciiDigit(next)))
          continue;
        rowsEq = e;
        break;
      }
      pending &= ~(uint32_t{1} << d);
    }
  }

  for (size_t k = 0; k < kPlainKeyCount; ++k)
    out.plain[k] = plainEq[k] == npos ? std::string_view() : plainValueAt(text, plainEq[k] + 1);
  // Double quotes win over single quotes. When neither quoted form closes, the first occurrence of
  // any form is read with the plain rule, opening quote included.
  for (size_t k = 0; k < kQuotedKeyCount; ++k) {
    std::string_view v;
    const std::string_view key = kQuotedKeyNames[k];
    if (dqEq[k] != npos && quotedForm(text, key, '"', dqEq[k], v)) {
      out.quoted[k] = v;
    } else if (sqEq[k] != npos && quotedForm(text, key, '\'', sqEq[k], v)) {
      out.quoted[k] = v;
    } else {
      out.quoted[k] = anyEq[k] == npos ? std::string_view() : plainValueAt(text, anyEq[k] + 1);
    }
  }
  // Dur= wins over Duration= regardless of position. For `Duration=7,Dur=1.25,` the text is
  // "1.25".
  const size_t durAt = durEq != npos ? durEq : durationEq;
  out.hasDurationText = durAt != npos;
  out.durationText = out.hasDurationText
                         ? text.substr(durAt + 1, runEnd(text, durAt + 1, durationChar) - durAt - 1)
                         : std::string_view();
  out.hasRowsAffected = rowsEq != npos;
  out.rowsAffectedDigits =
      out.hasRowsAffected
          ? text.substr(rowsEq + 1, runEnd(text, rowsEq + 1, isDigitChar) - rowsEq - 1)
          : std::string_view();
}

std::string_view readPlainProperty(std::string_view text, std::string_view key) {
  // The key's first letter is rare enough in journal text for a library search to win here.
  const size_t n = text.size();
  // Applies the scan's plain rule through direct searches: the first exact key followed by '=' and
  // then a character other than a comma or line feed.
  for (size_t k = text.find(key); k != npos; k = text.find(key, k + 1)) {
    const size_t eq = k + key.size();
    if (eq + 1 < n && text[eq] == '=' && text[eq + 1] != ',' && text[eq + 1] != '\n')
      return plainValueAt(text, eq + 1);
  }
  return {};
}

bool findDurationText(std::string_view text, std::string_view &out) {
  // Dur= is tried over the whole text before Duration=, the same preference the scan applies.
  size_t e = findMarkerEq(text, "dur", durationChar);
  if (e == npos)
    e = findMarkerEq(text, "duration", durationChar);
  if (e == npos)
    return false;
  out = text.substr(e + 1, runEnd(text, e + 1, durationChar) - e - 1);
  return true;
}

std::string_view findFuncLetters(std::string_view text) {
  const size_t n = text.size();
  for (size_t k = text.find("Func="); k != npos; k = text.find("Func=", k + 1)) {
    if (k > 0 && isWordChar(text[k - 1]))
      continue;
    // k + 5 is the first byte after "Func=". Occurrences not followed by a Latin letter are passed
    // over.
    const size_t from = k + 5;
    if (from < n && isLatinLetter(text[from]))
      return text.substr(from, runEnd(text, from, isLatinLetter) - from);
  }
  return {};
}

bool containsMarker(std::string_view text, std::string_view keyWithEquals) {
  // keyWithEquals must end with the '=' dropped here. The rest is lower-cased to the form
  // findMarkerEq compares against, and no next-character condition is applied.
  std::string lower(keyWithEquals.substr(0, keyWithEquals.size() - 1));
  for (char &c : lower)
    c = asciiLower(c);
  return findMarkerEq(text, lower, nullptr) != npos;
}

} // namespace varnel::detail
