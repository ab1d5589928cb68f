#include "text.h"

#include <cstdint>

namespace varnel::host::text {
namespace {

// What a lead byte asks of the bytes after it: how many, and the allowed range of the first one
// (the later ones are always 80..BF). `need` is 0 for a byte that never starts a sequence.
struct LeadRule {
  size_t need = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
};

LeadRule leadRule(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF)
    return {1, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF)
    return {2, static_cast<uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<uint8_t>(lead == 0xED ? 0x9F : 0xBF)};
  if (lead >= 0xF0 && lead <= 0xF4)
    return {3, static_cast<uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<uint8_t>(lead == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// Decodes one code point at the front of s; returns its length or 0 when invalid.
size_t decodeFront(std::string_view s, char32_t &cp) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (s.empty())
    return 0;
  uint8_t lead = b(0);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  auto [need, lo, hi] = leadRule(lead);
  if (need == 0)
    return 0;
  cp = lead & (0x7F >> (need + 1));
  if (s.size() < need + 1)
    return 0;
  for (size_t i = 1; i <= need; ++i) {
    uint8_t c = b(i);
    if (c < lo || c > hi)
      return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
  }
  return need + 1;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

void appendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string_view trimWhiteSpace(std::string_view s) {
  char32_t cp = 0;
  for (size_t n; (n = decodeFront(s, cp)) != 0 && isWhiteSpace(cp);)
    s.remove_prefix(n);
  while (!s.empty()) {
    // Step back to the start of the last character (at most four bytes).
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80)
      --start;
    size_t n = decodeFront(s.substr(start), cp);
    if (n != s.size() - start || !isWhiteSpace(cp))
      break;
    s.remove_suffix(n);
  }
  return s;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  size_t i = 0;
  while (i < bytes.size()) {
    // Copy a run of ASCII at once.
    size_t j = i;
    while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) < 0x80)
      ++j;
    out.append(bytes.data() + i, j - i);
    i = j;
    if (i == bytes.size())
      break;
    char32_t cp = 0;
    size_t n = decodeFront(bytes.substr(i), cp);
    if (n != 0) {
      out.append(bytes.data() + i, n);
      i += n;
      continue;
    }
    // Invalid: skip the maximal subpart (the lead byte and the continuation bytes that were
    // still allowed after it), then emit one replacement character.
    uint8_t lead = static_cast<uint8_t>(bytes[i]);
    auto [need, lo, hi] = leadRule(lead);
    size_t k = i + 1;
    for (size_t seen = 0; seen < need && k < bytes.size(); ++seen, ++k) {
      uint8_t c = static_cast<uint8_t>(bytes[k]);
      if (c < lo || c > hi)
        break;
      lo = 0x80;
      hi = 0xBF;
    }
    out.append(kReplacement);
    i = k;
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = decodeFront(bytes.substr(i), cp);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

size_t incompleteUtf8TailLength(std::string_view bytes) {
  // Look at the last one to three bytes for a lead byte whose sequence is cut by the end and
  // whose bytes so far are all allowed.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    std::string_view tail = bytes.substr(bytes.size() - back);
    uint8_t lead = static_cast<uint8_t>(tail[0]);
    if ((lead & 0xC0) == 0x80)
      continue; // a continuation byte: the lead is further back
    auto [need, lo, hi] = leadRule(lead);
    if (need == 0)
      return 0; // ASCII or a byte that never starts a sequence
    if (back > need)
      return 0; // the sequence is complete (or over-long): nothing is cut
    for (size_t i = 1; i < back; ++i) {
      uint8_t c = static_cast<uint8_t>(tail[i]);
      if (c < lo || c > hi)
        return 0;
      lo = 0x80;
      hi = 0xBF;
    }
    return back;
  }
  return 0;
}

} // namespace varnel::host::text
