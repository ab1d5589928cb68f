#include "file_bytes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "varnel/parser.h"

namespace varnel::cli {

void FileBuffer::reserve(size_t bytes) {
  if (bytes <= capacity_)
    return;
  // Default-initialised: the read overwrites it, no need to clear a gigabyte first.
  data_.reset(new char[bytes]);
  capacity_ = bytes;
}

bool FileBuffer::load(const std::string &path, std::string &error) {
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
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One byte of slack shows whether the file grew after fstat.
  size_t want = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1;
  reserve(want < 65536 ? 65536 : want);
  for (;;) {
    if (size_ == capacity_) {
      // The file grew while being read (a live journal): keep what is there and read on.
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
      ::close(fd);
      return false;
    }
    if (got == 0)
      break;
    size_ += static_cast<size_t>(got);
  }
  ::close(fd);
  return true;
}

bool isValidUtf8(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const auto *end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull)
        break;
      p += 8;
    }
    if (p >= end)
      break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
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
      return false;
    }
    if (static_cast<size_t>(end - p) < len)
      return false;
    if (p[1] < lo || p[1] > hi)
      return false;
    for (size_t i = 2; i < len; ++i)
      if ((p[i] & 0xC0) != 0x80)
        return false;
    p += len;
  }
  return true;
}

std::string_view journalText(std::string_view bytes, std::string &storage) {
  std::string_view body = bytes;
  if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0)
    body.remove_prefix(3);
  if (isValidUtf8(body))
    return body;
  storage = decodeUtf8Lossy(bytes);
  return storage;
}

} // namespace varnel::cli
