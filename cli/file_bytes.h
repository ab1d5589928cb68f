#pragma once
// Whole-file reads into a buffer that a worker reuses from file to file, and the decoding of
// the bytes into parser text without a copy when they are already clean UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::cli {

// Reads a journal file in pieces through one reused buffer: every piece ends right before a
// record-start line (or at the end of the file), so the pieces parse one by one exactly as the
// whole file does, and memory stays at about one piece whatever the size of the file.
class JournalFileReader {
public:
  explicit JournalFileReader(size_t pieceBytes = 4u << 20);
  ~JournalFileReader();
  JournalFileReader(const JournalFileReader &) = delete;
  JournalFileReader &operator=(const JournalFileReader &) = delete;

  // Opens `path`; false with "<path>: <reason>" in `error` when it cannot be opened.
  bool open(const std::string &path, std::string &error);
  // The next piece of the file's bytes (its leading byte-order mark dropped); an empty piece
  // at the end. False with "<path>: <reason>" when reading fails.
  bool next(std::string_view &piece, std::string &error);
  double lastModifiedMs() const { return mtimeMs_; }
  uint64_t bytesRead() const { return bytesRead_; }

private:
  bool fill(std::string &error);
  void grow();
  void close();

  std::string path_;
  int fd_ = -1;
  char *data_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0, end_ = 0; // unread bytes
  bool eof_ = false;
  bool atStart_ = true;
  uint64_t bytesRead_ = 0;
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
