#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "text_segments.h"
#include "varnel/parser.h"

namespace varnel::cli {

namespace {

char *allocateBuffer(size_t bytes) {
  // Huge pages where the kernel offers them: a piece is walked several times, and small pages
  // cost a page-table walk every 4 KiB.
  constexpr size_t kHuge = 2u << 20;
  void *memory = nullptr;
  if (bytes >= kHuge) {
    if (::posix_memalign(&memory, kHuge, (bytes + kHuge - 1) / kHuge * kHuge) == 0) {
      ::madvise(memory, bytes, MADV_HUGEPAGE);
      return static_cast<char *>(memory);
    }
  }
  return static_cast<char *>(std::malloc(bytes));
}

// Last cut in data[from, size): a position right after a line feed whose line is a record
// start. 0 when there is none (a cut at 0 would give an empty piece).
size_t lastCut(const char *data, size_t from, size_t size) {
  size_t end = size;
  while (end > from) {
    const void *lf = ::memrchr(data + from, '\n', end - from);
    if (!lf)
      return 0;
    const size_t at = static_cast<size_t>(static_cast<const char *>(lf) - data);
    // A line whose start is not all read yet cannot be judged: look further back.
    if (at + 1 > from && size - (at + 1) >= 14 &&
        isRecordStartLine(std::string_view(data + at + 1, size - (at + 1))))
      return at + 1;
    end = at;
  }
  return 0;
}

} // namespace

JournalFileReader::JournalFileReader(size_t pieceBytes)
    : capacity_(std::max<size_t>(pieceBytes, 16)) {
  data_ = allocateBuffer(capacity_);
}

JournalFileReader::~JournalFileReader() {
  close();
  std::free(data_);
}

void JournalFileReader::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

bool JournalFileReader::open(const std::string &path, std::string &error) {
  close();
  path_ = path;
  begin_ = end_ = 0;
  eof_ = false;
  atStart_ = true;
  bytesRead_ = 0;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    close();
    return false;
  }
  mtimeMs_ = static_cast<double>(st.st_mtim.tv_sec) * 1000.0 +
             static_cast<double>(st.st_mtim.tv_nsec / 1000000);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

void JournalFileReader::grow() {
  char *bigger = allocateBuffer(capacity_ * 2);
  std::memcpy(bigger, data_ + begin_, end_ - begin_);
  std::free(data_);
  data_ = bigger;
  capacity_ *= 2;
  end_ -= begin_;
  begin_ = 0;
}

// Reads until the buffer is full or the file ends.
bool JournalFileReader::fill(std::string &error) {
  while (!eof_ && end_ < capacity_) {
    const ssize_t got = ::read(fd_, data_ + end_, capacity_ - end_);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) {
      eof_ = true;
      break;
    }
    end_ += static_cast<size_t>(got);
    bytesRead_ += static_cast<uint64_t>(got);
    if (atStart_ && end_ >= 3) {
      if (std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0)
        begin_ = 3;
      atStart_ = false;
    }
  }
  if (eof_ && atStart_) {
    // A file shorter than a byte-order mark.
    atStart_ = false;
  }
  return true;
}

bool JournalFileReader::next(std::string_view &piece, std::string &error) {
  piece = {};
  if (fd_ < 0)
    return true;
  // The unread tail moves to the front of the buffer.
  if (begin_ > 0) {
    std::memmove(data_, data_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    if (!fill(error)) {
      close();
      return false;
    }
    if (eof_) {
      piece = std::string_view(data_ + begin_, end_ - begin_);
      begin_ = end_;
      close();
      return true;
    }
    const size_t cut = lastCut(data_, begin_ + 1, end_);
    if (cut > begin_) {
      piece = std::string_view(data_ + begin_, cut - begin_);
      begin_ = cut;
      return true;
    }
    grow(); // one record longer than the buffer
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
