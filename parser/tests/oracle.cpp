/*
 * Extracts record properties with simple scans of the raw text, one scan per key, and fills a
 * RecordProperties using the key tables in detail, presumably as a reference to compare against
 * the parser's own results. Plain values run up to a comma or LF. Quoted values end at a quote
 * followed by a comma or the end of text, keep doubled quotes, and fall back to the plain scan.
 * Markers match ignoring ASCII case, but only where no word character comes before them. Duration
 * and RowsAffected take the run of allowed characters after the first matching marker that has at
 * least one.
 */
#include "oracle.h"

namespace varnel::oracle {

namespace {

constexpr size_t npos = std::string_view::npos;

// Only ASCII letters, digits and underscore count. Bytes of Cyrillic text are not word characters,
// so they do not block a marker that follows them.
bool word(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The value stops at a comma or LF but not at CR, so a CR before an LF stays in the value.
std::string_view upToCommaOrLf(std::string_view text, size_t from) {
  size_t e = from;
  while (e < text.size() && text[e] != ',' && text[e] != '\n')
    ++e;
  return text.substr(from, e - from);
}

// Every index where `needle` starts, ignoring ASCII case and requiring no word character before.
size_t markerAt(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool eq = true;
    for (size_t k = 0; k < needle.size() && eq; ++k)
      eq = lower(text[i + k]) == lower(needle[k]);
    // Checking i == 0 first keeps text[i - 1] from reading before the start.
    if (eq && (i == 0 || !word(text[i - 1])))
      return i;
  }
  return npos;
}

bool durChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

// Matches whose next character fails ok, such as "Dur=x", are skipped. For example,
// "xDur=5,Dur=1,5" skips xDur for its word prefix and yields "1,5", because a comma is a duration
// character.
bool markerFollowedBy(std::string_view text, std::string_view needle, bool (*ok)(char),
                      std::string_view &value) {
  for (size_t i = markerAt(text, needle, 0); i != npos; i = markerAt(text, needle, i + 1)) {
    const size_t from = i + needle.size();
    if (from < text.size() && ok(text[from])) {
      size_t e = from;
      while (e < text.size() && ok(text[e]))
        ++e;
      value = text.substr(from, e - from);
      return true;
    }
  }
  return false;
}

} // namespace

std::string_view plainProperty(std::string_view text, std::string_view key) {
  const std::string needle = std::string(key) + "=";
  // The search is case-sensitive and does not check what precedes the key, so "xSql=v" also
  // matches Sql. Matches with an empty value are skipped.
  for (size_t i = text.find(needle); i != npos; i = text.find(needle, i + 1)) {
    const size_t from = i + needle.size();
    if (from < text.size() && text[from] != ',' && text[from] != '\n')
      return upToCommaOrLf(text, from);
  }
  return {};
}

// Double quotes are tried before single quotes. For example, Sql="a""b",x yields a""b. A quote
// followed by anything other than a comma or the end does not close the value, so the scan goes
// on.
std::string_view quotedProperty(std::string_view text, std::string_view key) {
  for (char q : {'"', '\''}) {
    const std::string needle = std::string(key) + "=" + q;
    for (size_t i = text.find(needle); i != npos; i = text.find(needle, i + 1)) {
      const size_t from = i + needle.size();
      for (size_t j = from; j < text.size(); ++j) {
        if (text[j] != q)
          continue;
        if (j + 1 < text.size() && text[j + 1] == q) {
          ++j; // a doubled quote stays in the value
          continue;
        }
        if (j + 1 == text.size() || text[j + 1] == ',')
          return text.substr(from, j - from);
      }
    }
  }
  // If no quoted value closes, the plain value after the first occurrence is used, even when it is
  // empty.
  const std::string needle = std::string(key) + "=";
  const size_t i = text.find(needle);
  return i == npos ? std::string_view() : upToCommaOrLf(text, i + needle.size());
}

bool containsMarker(std::string_view text, std::string_view key) {
  return markerAt(text, key, 0) != npos;
}

void properties(std::string_view text, detail::RecordProperties &out) {
  for (size_t k = 0; k < detail::kPlainKeyCount; ++k)
    out.plain[k] = plainProperty(text, detail::kPlainKeyNames[k]);
  for (size_t k = 0; k < detail::kQuotedKeyCount; ++k)
    out.quoted[k] = quotedProperty(text, detail::kQuotedKeyNames[k]);
  for (size_t k = 0; k < detail::kMarkerCount; ++k)
    out.marker[k] = containsMarker(text, std::string(detail::kMarkerNames[k]) + "=");
  // Both views are cleared first, because markerFollowedBy writes them only when it finds a match,
  // so values from an earlier call would otherwise remain.
  out.durationText = {};
  out.hasDurationText = markerFollowedBy(text, "Dur=", durChar, out.durationText) ||
                        markerFollowedBy(text, "Duration=", durChar, out.durationText);
  out.rowsAffectedDigits = {};
  out.hasRowsAffected = markerFollowedBy(
      text, "RowsAffected=", [](char c) { return c >= '0' && c <= '9'; }, out.rowsAffectedDigits);
}

} // namespace varnel::oracle
