#pragma once
// Text helpers that behave as the pages' JavaScript does on the same characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel::detail {

inline bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool isWordChar(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Byte length of the whitespace character (as trim() and \s know them) starting at `i`, or 0.
size_t whitespaceLengthAt(std::string_view s, size_t i);
// Byte length of the whitespace character ending right before `end`, or 0.
size_t whitespaceLengthBefore(std::string_view s, size_t end);

std::string_view jsTrimEnds(std::string_view s);
inline std::string_view jsTrim(std::string_view s) {
  if (!s.empty()) {
    const auto first = static_cast<unsigned char>(s.front());
    const auto last = static_cast<unsigned char>(s.back());
    if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80)
      return s; // the common case: nothing to trim
  }
  return jsTrimEnds(s);
}
inline bool isBlank(std::string_view s) {
  return jsTrim(s).empty();
}
bool allAsciiDigits(std::string_view s); // false for the empty text

// Finds any of up to 32 needles (lower case, at least two bytes long, first letter not k) in any
// letter case, as a substring test of s.toLowerCase() would: ASCII and Cyrillic capitals, and the
// Kelvin sign for k.
class FoldedSearch {
public:
  FoldedSearch(const std::string_view *needles, size_t count);
  bool foundIn(std::string_view s) const;

private:
  const std::string_view *needles_;
  size_t count_;
  uint32_t first_[256] = {};  // needles whose first byte may be this byte
  uint32_t second_[256] = {}; // needles whose second byte may be this byte
  // The first two bytes of every possible match with bit 0x20 set (ASCII letters folded), for a
  // sixteen-byte pre-check; none when there are too many to be worth it.
  static constexpr size_t kMaxPairs = 8;
  uint8_t pairFirst_[kMaxPairs] = {}, pairSecond_[kMaxPairs] = {};
  size_t pairCount_ = 0;

  bool matchesAt(std::string_view s, size_t i) const;
};

// Unicode code point at `i` of valid UTF-8 and its byte length.
uint32_t decodeAt(std::string_view s, size_t i, size_t &len);

} // namespace varnel::detail
