// Lossy UTF-8 decoding as the browsers' TextDecoder('utf-8') does it, and UTF-16 lengths.

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

// Length of the run from `i` (a character boundary) made of whole ASCII and two-byte characters
// only, found sixteen bytes at a time; it stops at the first window holding anything else.
size_t simpleRun(const unsigned char *p, size_t i, size_t n) {
  size_t j = i;
#if defined(__SSE2__) || defined(__wasm_simd128__)
  while (j + 16 <= n) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(v)); // bytes 80-FF
    // As signed bytes: continuation 80-BF is below -64, a two-byte lead C2-DF is -62..-33.
    const auto cont =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
    const auto lead = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)))));
#else
    const v128_t v = wasm_v128_load(p + j);
    const uint32_t high = wasm_i8x16_bitmask(v);
    const uint32_t cont = wasm_i8x16_bitmask(wasm_i8x16_lt(v, wasm_i8x16_splat(-64)));
    const uint32_t lead = wasm_i8x16_bitmask(wasm_v128_and(
        wasm_i8x16_gt(v, wasm_i8x16_splat(-63)), wasm_i8x16_lt(v, wasm_i8x16_splat(-32))));
#endif
    if (high == 0) {
      j += 16;
      continue;
    }
    // Every byte ASCII, lead or continuation, and the continuations exactly those right after a
    // lead; a lead in the last byte is left for the next window.
    if ((high & ~(cont | lead)) != 0 || cont != ((lead << 1) & 0xFFFF))
      break;
    j += (lead & 0x8000) ? 15 : 16;
  }
#endif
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
    i += simpleRun(p, i, n);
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
