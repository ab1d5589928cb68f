#pragma once
// Whole-file reads into a buffer that a worker reuses from file to file, and the decoding of
// the bytes into parser text without a copy when they are already clean UTF-8.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::cli {

class FileBuffer {
public:
  FileBuffer() = default;
  FileBuffer(const FileBuffer &) = delete;
  FileBuffer &operator=(const FileBuffer &) = delete;
  ~FileBuffer() { unmap(); }

  // Reads the whole file; false with "<path>: <reason>" in `error` when it cannot be read.
  bool load(const std::string &path, std::string &error);
  std::string_view bytes() const {
    return mapped_ ? std::string_view(mapped_, size_) : std::string_view(data_.get(), size_);
  }
  // Modification time, ms since the epoch.
  double lastModifiedMs() const { return mtimeMs_; }
  size_t capacity() const { return capacity_; }

private:
  void reserve(size_t bytes);
  bool readAll(int fd, size_t sizeHint, const std::string &path, std::string &error);
  void unmap();

  char *mapped_ = nullptr; // a regular file is mapped, not copied
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  double mtimeMs_ = 0;
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), i.e. when lossy decoding would leave it unchanged.
bool isValidUtf8(std::string_view bytes);
// The same check a character at a time, for machines without the vector instructions.
bool isValidUtf8Portable(std::string_view bytes);

// The file's bytes after a leading byte-order mark.
std::string_view withoutByteOrderMark(std::string_view bytes);

// Parser text for a piece of a file's bytes (after the file's own BOM): the bytes themselves
// when they are valid UTF-8, else a copy in `storage` with invalid sequences as U+FFFD. A U+FEFF
// at the start of the piece is text here and is kept.
std::string_view pieceText(std::string_view piece, std::string &storage);

} // namespace varnel::cli
