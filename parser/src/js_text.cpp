#include "js_text.h"

namespace varnel::detail {

size_t whitespaceLengthAt(std::string_view s, size_t i) {
  const size_t n = s.size();
  if (i >= n)
    return 0;
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80)
    return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
  if (b0 == 0xC2)
    return (i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0xA0) ? 2 : 0;
  if (i + 2 >= n)
    return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  switch (b0) {
  case 0xE1: // U+1680
    return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  case 0xE2:
    if (b1 == 0x80) // U+2000-U+200A, U+2028, U+2029, U+202F
      return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0; // U+205F
  case 0xE3:                                   // U+3000
    return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  case 0xEF: // U+FEFF
    return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;
  default:
    return 0;
  }
}

size_t whitespaceLengthBefore(std::string_view s, size_t end) {
  if (end == 0)
    return 0;
  size_t start = end - 1;
  // Step back to the lead byte of the last character (at most three continuation bytes).
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  const size_t len = whitespaceLengthAt(s, start);
  return (len == end - start) ? len : 0;
}

std::string_view jsTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    const size_t w = whitespaceLengthAt(s, b);
    if (w == 0)
      break;
    b += w;
  }
  while (e > b) {
    const size_t w = whitespaceLengthBefore(s, e);
    if (w == 0)
      break;
    e -= w;
  }
  return s.substr(b, e - b);
}

bool allAsciiDigits(std::string_view s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (!isAsciiDigit(c))
      return false;
  return true;
}

void appendLowerForMatch(std::string &out, std::string_view s) {
  const size_t n = s.size();
  const size_t base = out.size();
  out.resize(base + n); // lower-casing never lengthens these characters
  char *o = out.data() + base;
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      *o++ = static_cast<char>((b0 >= 'A' && b0 <= 'Z') ? b0 + 32 : b0);
      continue;
    }
    if (b0 == 0xD0 && i + 1 < n) {
      const unsigned char b1 = p[i + 1];
      if (b1 >= 0x90 && b1 <= 0x9F) { // А-П -> а-п
        *o++ = static_cast<char>(0xD0);
        *o++ = static_cast<char>(b1 + 0x20);
        ++i;
        continue;
      }
      if (b1 >= 0xA0 && b1 <= 0xAF) { // Р-Я -> р-я
        *o++ = static_cast<char>(0xD1);
        *o++ = static_cast<char>(b1 - 0x20);
        ++i;
        continue;
      }
      if (b1 == 0x81) { // Ё -> ё
        *o++ = static_cast<char>(0xD1);
        *o++ = static_cast<char>(0x91);
        ++i;
        continue;
      }
    }
    if (b0 == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA) { // Kelvin sign -> k
      *o++ = 'k';
      i += 2;
      continue;
    }
    *o++ = static_cast<char>(b0);
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

uint32_t decodeAt(std::string_view s, size_t i, size_t &len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) -> uint32_t {
    return (i + k < s.size()) ? (static_cast<unsigned char>(s[i + k]) & 0x3F) : 0;
  };
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    len = 2;
    return ((b0 & 0x1F) << 6) | cont(1);
  }
  if (b0 < 0xF0) {
    len = 3;
    return ((b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  len = 4;
  return ((b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

} // namespace varnel::detail
