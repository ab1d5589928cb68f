// Lossy UTF-8 decoding as the browsers' TextDecoder('utf-8') does it, and UTF-16 lengths.

#include <cstring>

#include "varnel/parser.h"

namespace varnel {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the ASCII run starting at `i`.
size_t asciiRun(const unsigned char *p, size_t i, size_t n) {
  size_t j = i;
  while (j + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + j, 8);
    if (w & 0x8080808080808080ull)
      break;
    j += 8;
  }
  while (j < n && p[j] < 0x80)
    ++j;
  return j - i;
}

} // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  decodeUtf8LossyInto(bytes, out);
  return out;
}

void decodeUtf8LossyInto(std::string_view bytes, std::string &out) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    i = 3;
  out.clear();
  out.reserve(n - i);
  size_t validFrom = i; // start of the valid text not yet copied
  auto replace = [&](size_t at, size_t resumeAt) {
    out.append(bytes.data() + validFrom, at - validFrom);
    out.append(kReplacement, 3);
    validFrom = resumeAt;
  };
  while (i < n) {
    i += asciiRun(p, i, n);
    if (i >= n)
      break;
    const unsigned char b0 = p[i];
    size_t needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (i + 1 < n && (p[i + 1] & 0xC0) == 0x80) { // the common two-byte case
        i += 2;
        continue;
      }
      needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      if (b0 == 0xE0)
        lower = 0xA0;
      if (b0 == 0xED)
        upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      if (b0 == 0xF0)
        lower = 0x90;
      if (b0 == 0xF4)
        upper = 0x8F;
    } else {
      replace(i, i + 1);
      ++i;
      continue;
    }
    // Maximal subpart: the lead byte and every continuation byte accepted so far become one
    // replacement character; the offending byte is looked at again.
    size_t seen = 0;
    size_t j = i + 1;
    while (seen < needed && j < n && p[j] >= lower && p[j] <= upper) {
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen < needed)
      replace(i, j);
    i = j;
  }
  out.append(bytes.data() + validFrom, n - validFrom);
}

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
  }
  return units;
}

} // namespace varnel
