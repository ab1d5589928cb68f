#pragma once
// Byte searches over a text sixteen or sixty-four bytes at a time; cheaper than a library search
// per hit when hits are a few dozen bytes apart (line breaks, equals signs, commas).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace varnel::detail {

// Bit i set when p[i] == c, for the sixteen bytes at p (all readable).
inline uint32_t eqMask16(const char *p, char c) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
#elif defined(__wasm_simd128__)
  return wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), wasm_i8x16_splat(c)));
#else
  uint32_t m = 0;
  for (int i = 0; i < 16; ++i)
    m |= static_cast<uint32_t>(p[i] == c) << i;
  return m;
#endif
}

// Bit i set when p[i] is a or b, for the sixteen bytes at p (all readable).
inline uint32_t eqMask16(const char *p, char a, char b) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b)))));
#elif defined(__wasm_simd128__)
  const v128_t v = wasm_v128_load(p);
  return wasm_i8x16_bitmask(
      wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat(a)), wasm_i8x16_eq(v, wasm_i8x16_splat(b))));
#else
  uint32_t m = 0;
  for (int i = 0; i < 16; ++i)
    m |= static_cast<uint32_t>(p[i] == a || p[i] == b) << i;
  return m;
#endif
}

// Index of the first a or b in text at or after `from`, or text.size().
inline size_t findEither(std::string_view text, size_t from, char a, char b) {
  const char *d = text.data();
  const size_t n = text.size();
  size_t i = from;
  for (; i + 16 <= n; i += 16) {
    const uint32_t m = eqMask16(d + i, a, b);
    if (m)
      return i + static_cast<size_t>(__builtin_ctz(m));
  }
  if (i < n && n >= 16) { // the last sixteen bytes, those before i masked off
    const uint32_t m = eqMask16(d + n - 16, a, b) >> (16 - (n - i));
    return m ? i + static_cast<size_t>(__builtin_ctz(m)) : n;
  }
  for (; i < n; ++i)
    if (d[i] == a || d[i] == b)
      return i;
  return n;
}

// Positions of one byte value in a text, in order, sixty-four bytes per step.
class ByteScanner {
public:
  ByteScanner(const char *data, size_t size, char c, size_t from = 0)
      : data_(data), size_(size), c_(c) {
    block_ = from & ~size_t{63};
    mask_ = blockMask(block_) & (~uint64_t{0} << (from - block_));
  }

  // Index of the next occurrence, or size() when there is none.
  size_t next() {
    while (mask_ == 0) {
      block_ += 64;
      if (block_ >= size_)
        return size_;
      mask_ = blockMask(block_);
    }
    const size_t at = block_ + static_cast<size_t>(__builtin_ctzll(mask_));
    mask_ &= mask_ - 1;
    return at;
  }

private:
  uint64_t blockMask(size_t at) const {
    if (at >= size_)
      return 0;
    const char *p = data_ + at;
    if (at + 64 <= size_) {
      return uint64_t{eqMask16(p, c_)} | (uint64_t{eqMask16(p + 16, c_)} << 16) |
             (uint64_t{eqMask16(p + 32, c_)} << 32) | (uint64_t{eqMask16(p + 48, c_)} << 48);
    }
    uint64_t m = 0;
    const size_t end = size_ - at;
    size_t i = 0;
    for (; i + 16 <= end; i += 16)
      m |= uint64_t{eqMask16(p + i, c_)} << i;
    if (i < end && size_ >= 16) {
      // The last sixteen bytes of the text, shifted so that only those not yet seen count.
      m |= uint64_t{eqMask16(data_ + size_ - 16, c_) >> (16 - (end - i))} << i;
      return m;
    }
    for (; i < end; ++i)
      m |= static_cast<uint64_t>(p[i] == c_) << i;
    return m;
  }

  const char *data_;
  size_t size_;
  char c_;
  size_t block_;
  uint64_t mask_;
};

} // namespace varnel::detail
