#include "text_segments.h"

#include <cstring>

namespace varnel::cli {
namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

bool isRecordStartLine(std::string_view p) {
  return p.size() >= 14 && digit(p[0]) && digit(p[1]) && p[2] == ':' && digit(p[3]) &&
         digit(p[4]) && p[5] == '.' && digit(p[6]) && digit(p[7]) && digit(p[8]) && digit(p[9]) &&
         digit(p[10]) && digit(p[11]) && p[12] == '-' && digit(p[13]);
}

size_t nextPieceEnd(std::string_view text, size_t from, size_t target) {
  if (target == 0)
    target = 1;
  if (from >= text.size() || text.size() - from <= target)
    return text.size();
  const char *data = text.data();
  // A cut at `from + target` itself needs the line feed just before it.
  size_t at = from + target - 1;
  while (at < text.size()) {
    const void *lf = std::memchr(data + at, '\n', text.size() - at);
    if (!lf)
      break;
    const size_t next = static_cast<size_t>(static_cast<const char *>(lf) - data) + 1;
    if (isRecordStartLine(text.substr(next)))
      return next;
    at = next;
  }
  return text.size();
}

} // namespace varnel::cli
