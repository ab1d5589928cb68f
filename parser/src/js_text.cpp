/*
 * Whitespace tests, trimming, case-folded substring search and UTF-8 decoding on byte strings,
 * matched to how JavaScript treats the same characters. whitespaceLengthAt knows the ASCII space,
 * bytes 0x09-0x0D and a set of multibyte spaces by their exact UTF-8 bytes. whitespaceLengthBefore
 * steps back to a lead byte and calls it, and jsTrimEnds uses the two to trim both ends.
 * FoldedSearch builds per-byte bitmasks of which needles a byte pair may start, plus an optional
 * short list of folded pairs. foundIn screens sixteen positions at a time against that list with
 * SIMD, then confirms each candidate through matchesAt and matchesFolded.
 */
#include "js_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace varnel::detail {

// Past the end gives 0. An ASCII byte counts if it is a space or 0x09-0x0D; other characters must
// match a known UTF-8 space sequence byte for byte.
size_t whitespaceLengthAt(std::string_view s, size_t i) {
  const size_t n = s.size();
  if (i >= n)
    return 0;
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80)
    return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
  // U+00A0, the no-break space, is the only two-byte form checked.
  if (b0 == 0xC2)
    return (i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0xA0) ? 2 : 0;
  // A three-byte form needs i+2 inside the text, so a sequence cut off at the end is not
  // whitespace.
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
  // Example: for a text ending in U+3000 (E3 80 80), start steps back two bytes to E3.
  size_t start = end - 1;
  // Step back to the lead byte of the last character (at most three continuation bytes).
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  const size_t len = whitespaceLengthAt(s, start);
  // The character found must end exactly at end; otherwise, as with a cut-off sequence, nothing is
  // trimmed.
  return (len == end - start) ? len : 0;
}

std::string_view jsTrimEnds(std::string_view s) {
  if (s.empty())
    return s;
  size_t b = 0, e = s.size();
  while (b < e) {
    const size_t w = whitespaceLengthAt(s, b);
    if (w == 0)
      break;
    b += w;
  }
  // e never passes b, so an all-whitespace text gives an empty view.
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

namespace {

// Whether `needle` (lower case; ASCII and Cyrillic letters) stands at `i` of `s` in any letter
// case, the way toLowerCase() would match it: Cyrillic capitals, and the Kelvin sign for k.
bool matchesFolded(std::string_view s, size_t i, std::string_view needle) {
  const size_t n = s.size();
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (size_t k = 0; k < needle.size();) {
    if (i >= n)
      return false;
    const auto c = static_cast<unsigned char>(needle[k]);
    if (c < 0x80) {
      const unsigned char t = p[i];
      // Only ASCII capitals fold here. A text byte 0x80 or above matches an ASCII needle byte only
      // as the Kelvin sign E2 84 AA standing for 'k'.
      if ((t >= 'A' && t <= 'Z' ? t + 32 : t) == c) {
        ++i;
      } else if (c == 'k' && t == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA) {
        i += 3;
      } else {
        return false;
      }
      ++k;
      continue;
    }
    // Two-byte Cyrillic small letter: the same bytes, or its capital.
    const auto c1 = static_cast<unsigned char>(needle[k + 1]);
    // The text needs two bytes left for a two-byte letter.
    if (i + 1 >= n)
      return false;
    const unsigned char t0 = p[i], t1 = p[i + 1];
    bool same = t0 == c && t1 == c1;
    if (!same && t0 == 0xD0) {
      // Capitals А-П (D0 90-9F) sit 0x20 below the small letters' second byte. Capitals Р-Я (D0
      // A0-AF) are the small letters' D1 80-8F second byte plus 0x20 under lead D0. Ё is D0 81.
      if (c == 0xD0 && c1 >= 0xB0 && c1 <= 0xBF)
        same = t1 == c1 - 0x20; // а-п
      else if (c == 0xD1 && c1 >= 0x80 && c1 <= 0x8F)
        same = t1 == c1 + 0x20; // р-я
      else if (c == 0xD1 && c1 == 0x91)
        same = t1 == 0x81; // ё
    }
    if (!same)
      return false;
    i += 2;
    k += 2;
  }
  return true;
}

} // namespace

// Only the first 32 needles are used, one bit each in the uint32 masks. Each needle must be at
// least two bytes, since both bytes are read here. The needle array must outlive this object,
// which keeps only a pointer to it.
FoldedSearch::FoldedSearch(const std::string_view *needles, size_t count)
    : needles_(needles), count_(count < 32 ? count : 32) {
  // Sets the bit for a byte and, for an ASCII small letter, for its capital too.
  auto both = [](uint32_t *table, unsigned char c, uint32_t bit) {
    table[c] |= bit;
    if (c >= 'a' && c <= 'z')
      table[c - 32] |= bit;
  };
  for (size_t k = 0; k < count_; ++k) {
    const auto c0 = static_cast<unsigned char>(needles[k][0]);
    const auto c1 = static_cast<unsigned char>(needles[k][1]);
    const uint32_t bit = uint32_t{1} << k;
    if (c0 < 0x80) {
      both(first_, c0, bit);
      both(second_, c1, bit);
    } else { // a Cyrillic small letter and its capital (lead byte D0)
      first_[c0] |= bit;
      first_[0xD0] |= bit;
      second_[c1] |= bit;
      if (c0 == 0xD0 && c1 >= 0xB0 && c1 <= 0xBF)
        second_[c1 - 0x20] |= bit;
      if (c0 == 0xD1 && c1 >= 0x80 && c1 <= 0x8F)
        second_[c1 + 0x20] |= bit;
      if (c0 == 0xD1 && c1 == 0x91)
        second_[0x81] |= bit;
    }
  }
  // Every (first, second) byte pair the tables accept, folded; a superset of the match starts.
  bool fits = true;
  // Each accepted pair is stored with bit 0x20 set and without duplicates. The loops stop once a
  // new pair would go past kMaxPairs.
  for (size_t k = 0; k < count_ && fits; ++k) {
    const uint32_t bit = uint32_t{1} << k;
    for (unsigned a = 0; a < 256 && fits; ++a) {
      if (!(first_[a] & bit))
        continue;
      for (unsigned b = 0; b < 256 && fits; ++b) {
        if (!(second_[b] & bit))
          continue;
        const auto fa = static_cast<uint8_t>(a | 0x20), fb = static_cast<uint8_t>(b | 0x20);
        bool known = false;
        for (size_t q = 0; q < pairCount_; ++q)
          known |= pairFirst_[q] == fa && pairSecond_[q] == fb;
        if (known)
          continue;
        if (pairCount_ == kMaxPairs) {
          fits = false;
          break;
        }
        pairFirst_[pairCount_] = fa;
        pairSecond_[pairCount_] = fb;
        ++pairCount_;
      }
    }
  }
  // Too many pairs turns off the SIMD pre-check, and foundIn then tests every position through the
  // tables.
  if (!fits)
    pairCount_ = 0;
}

// Reads p[i+1], so i+1 must be inside s. The AND of the two tables leaves the candidate needles,
// which are tried lowest bit first with the exact test.
bool FoldedSearch::matchesAt(std::string_view s, size_t i) const {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  uint32_t m = first_[p[i]] & second_[p[i + 1]];
  while (m) {
    const unsigned k = static_cast<unsigned>(__builtin_ctz(m));
    m &= m - 1;
    if (matchesFolded(s, i, needles_[k]))
      return true;
  }
  return false;
}

bool FoldedSearch::foundIn(std::string_view s) const {
  const size_t n = s.size();
  size_t i = 0;
#if defined(__SSE2__) || defined(__wasm_simd128__)
  if (pairCount_ > 0) {
    // Sixteen starts at a time: only a start whose folded byte pair is one of the pairs can
    // begin a match; those few go through the exact test below.
    for (; i + 17 <= n; i += 16) {
      uint32_t m = 0;
#if defined(__SSE2__)
      const __m128i fold = _mm_set1_epi8(0x20);
      const __m128i a =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + i)), fold);
      const __m128i b =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + i + 1)), fold);
      __m128i any = _mm_setzero_si128();
      for (size_t k = 0; k < pairCount_; ++k)
        any = _mm_or_si128(
            any,
            _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(pairFirst_[k]))),
                          _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(pairSecond_[k])))));
      // One bit per start position whose pair matched, in byte order, lowest bit first.
      m = static_cast<uint32_t>(_mm_movemask_epi8(any));
#else
      const v128_t fold = wasm_i8x16_splat(0x20);
      const v128_t a = wasm_v128_or(wasm_v128_load(s.data() + i), fold);
      const v128_t b = wasm_v128_or(wasm_v128_load(s.data() + i + 1), fold);
      v128_t any = wasm_i8x16_splat(0);
      for (size_t k = 0; k < pairCount_; ++k)
        any = wasm_v128_or(
            any,
            wasm_v128_and(wasm_i8x16_eq(a, wasm_i8x16_splat(static_cast<int8_t>(pairFirst_[k]))),
                          wasm_i8x16_eq(b, wasm_i8x16_splat(static_cast<int8_t>(pairSecond_[k])))));
      m = wasm_i8x16_bitmask(any);
#endif
      while (m) {
        if (matchesAt(s, i + static_cast<size_t>(__builtin_ctz(m))))
          return true;
        m &= m - 1;
      }
    }
  }
#endif
  // Handles the remaining starts, or every start when SIMD or the pair list is unavailable. A
  // final single byte can't begin a two-byte needle.
  for (; i + 1 < n; ++i)
    if (matchesAt(s, i))
      return true;
  return false;
}

// Takes the length from the lead byte alone and reads continuation bytes past the end as zero;
// malformed input is not rejected. Example: D0 B0 gives 0x430 with len 2.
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
