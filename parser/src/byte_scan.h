#pragma once
// Positions of one byte value in a text, sixteen bytes at a time; cheaper than a library search
// per hit when hits are a few dozen bytes apart (line breaks, equals signs).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace varnel::detail {

class ByteScanner {
public:
  ByteScanner(const char *data, size_t size, char c, size_t from = 0)
      : data_(data), size_(size), c_(c) {
    block_ = from & ~size_t{15};
    mask_ = blockMask(block_) & (~uint32_t{0} << (from - block_));
  }

  // Index of the next occurrence, or size() when there is none.
  size_t next() {
    while (mask_ == 0) {
      block_ += 16;
      if (block_ >= size_)
        return size_;
      mask_ = blockMask(block_);
    }
    const size_t at = block_ + static_cast<size_t>(__builtin_ctz(mask_));
    mask_ &= mask_ - 1;
    return at;
  }

private:
  uint32_t blockMask(size_t at) const {
    if (at >= size_)
      return 0;
    if (at + 16 <= size_) {
#if defined(__SSE2__)
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data_ + at));
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c_))));
#elif defined(__wasm_simd128__)
      const v128_t v = wasm_v128_load(data_ + at);
      return wasm_i8x16_bitmask(wasm_i8x16_eq(v, wasm_i8x16_splat(c_)));
#endif
    }
    uint32_t m = 0;
    const size_t end = at + 16 <= size_ ? at + 16 : size_;
    for (size_t i = at; i < end; ++i)
      m |= static_cast<uint32_t>(data_[i] == c_) << (i - at);
    return m;
  }

  const char *data_;
  size_t size_;
  char c_;
  size_t block_;
  uint32_t mask_;
};

} // namespace varnel::detail
