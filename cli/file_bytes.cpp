#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "varnel/parser.h"

namespace varnel::cli {

void FileBuffer::reserve(size_t bytes) {
  if (bytes <= capacity_)
    return;
  // Grown by half again at least, so files of nearly equal size reuse one allocation; left
  // uninitialised, since the read overwrites it.
  const size_t grown = std::max(bytes, capacity_ + capacity_ / 2);
  data_.reset(new char[grown]);
  capacity_ = grown;
}

void FileBuffer::unmap() {
  if (mapped_)
    ::munmap(mapped_, size_);
  mapped_ = nullptr;
}

bool FileBuffer::load(const std::string &path, std::string &error) {
  unmap();
  size_ = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path + ": " + std::strerror(EISDIR);
    ::close(fd);
    return false;
  }
  mtimeMs_ = static_cast<double>(st.st_mtim.tv_sec) * 1000.0 +
             static_cast<double>(st.st_mtim.tv_nsec / 1000000);
  const size_t size = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0);
  if (S_ISREG(st.st_mode) && size > 0) {
    // The page cache mapped in place: no copy of the file, pages faulted in up front.
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
      mapped_ = static_cast<char *>(map);
      size_ = size;
      ::close(fd);
      return true;
    }
  }
  const bool ok = readAll(fd, size, path, error);
  ::close(fd);
  return ok;
}

// Files without a size (pipes, /proc) or that cannot be mapped are read into the buffer.
bool FileBuffer::readAll(int fd, size_t sizeHint, const std::string &path, std::string &error) {
  reserve(std::max<size_t>(sizeHint + 1, 65536));
  for (;;) {
    if (size_ == capacity_) {
      std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
      std::memcpy(bigger.get(), data_.get(), size_);
      data_ = std::move(bigger);
      capacity_ *= 2;
    }
    const ssize_t got = ::read(fd, data_.get() + size_, capacity_ - size_);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      error = path + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0)
      return true;
    size_ += static_cast<size_t>(got);
  }
}

namespace {

// Index of the first byte >= 0x80 in [p, end), or end - p; sixteen bytes at a time.
size_t asciiPrefix(const unsigned char *p, const unsigned char *end) {
  const unsigned char *start = p;
#if defined(__x86_64__)
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    if (mask)
      return static_cast<size_t>(p - start) + static_cast<size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  while (p < end && *p < 0x80)
    ++p;
  return static_cast<size_t>(p - start);
}

} // namespace

bool isValidUtf8Portable(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const auto *end = p + bytes.size();
  for (;;) {
    p += asciiPrefix(p, end);
    if (p >= end)
      return true;
    // A run of multi-byte characters (Cyrillic words) is checked without going back to the
    // ASCII scan after every character.
    do {
      const unsigned char c = *p;
      if (c >= 0xC2 && c <= 0xDF) {
        if (end - p < 2 || (p[1] & 0xC0) != 0x80)
          return false;
        p += 2;
        continue;
      }
      size_t len;
      unsigned char lo = 0x80, hi = 0xBF;
      if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
          lo = 0xA0;
        else if (c == 0xED)
          hi = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
          lo = 0x90;
        else if (c == 0xF4)
          hi = 0x8F;
      } else {
        return false; // a stray continuation byte, C0, C1 or F5..FF
      }
      if (static_cast<size_t>(end - p) < len || p[1] < lo || p[1] > hi)
        return false;
      for (size_t i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
          return false;
      p += len;
    } while (p < end && *p >= 0x80);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Sixteen bytes at a time with shuffle-table lookups on the high and low nibbles of each byte
// and its predecessor: every ill-formed pair sets a bit that the expected continuation pattern
// does not cancel.
__attribute__((target("ssse3"))) bool validUtf8Ssse3(const unsigned char *p, size_t n) {
  constexpr uint8_t kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                    kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6,
                    kOverlong4 = 1 << 6, kTwoConts = 1 << 7;
  constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
  const __m128i byte1High =
      _mm_setr_epi8(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                    kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                    kTooShort | kOverlong3 | kSurrogate,
                    static_cast<char>(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const __m128i byte1Low = _mm_setr_epi8(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4),
      static_cast<char>(kCarry | kOverlong2), static_cast<char>(kCarry), static_cast<char>(kCarry),
      static_cast<char>(kCarry | kTooLarge), static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000));
  const __m128i byte2High = _mm_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 |
                        kOverlong4),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge), kTooShort,
      kTooShort, kTooShort, kTooShort);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // Bytes that still expect continuations when they stand last in a block.
  const __m128i incompleteMax =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                    static_cast<char>(0xDF), static_cast<char>(0xBF));
  __m128i error = _mm_setzero_si128(), previous = _mm_setzero_si128(),
          incomplete = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += 16) {
    __m128i input;
    if (i + 16 <= n) {
      input = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    } else {
      alignas(16) unsigned char tail[16] = {};
      std::memcpy(tail, p + i, n - i);
      input = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
    }
    if (_mm_movemask_epi8(input) == 0) {
      error = _mm_or_si128(error, incomplete);
    } else {
      const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
      const __m128i special = _mm_and_si128(
          _mm_and_si128(
              _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
              _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, nibble))),
          _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
      const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
      const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
      const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
      const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
      const __m128i must23 =
          _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
      error = _mm_or_si128(error, _mm_xor_si128(must23, special));
      incomplete = _mm_subs_epu8(input, incompleteMax);
    }
    previous = input;
  }
  error = _mm_or_si128(error, incomplete);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace
#endif

bool isValidUtf8(std::string_view bytes) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3)
    return validUtf8Ssse3(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
#endif
  return isValidUtf8Portable(bytes);
}

std::string_view withoutByteOrderMark(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    bytes.remove_prefix(3);
  return bytes;
}

std::string_view pieceText(std::string_view piece, std::string &storage) {
  if (isValidUtf8(piece))
    return piece;
  // The decoder drops a leading byte-order mark, which inside a file is an ordinary character.
  storage.clear();
  while (piece.size() >= 3 && piece.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    storage += "\xEF\xBB\xBF";
    piece.remove_prefix(3);
  }
  storage += decodeUtf8Lossy(piece);
  return storage;
}

} // namespace varnel::cli
