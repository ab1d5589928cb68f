/*
 * Checks whether a line opens with the fixed 14-character prefix of a journal record.
 */
#include "text_segments.h"

namespace varnel::cli {
namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

bool isRecordStartLine(std::string_view p) {
  // Length is checked first so p[0] to p[13] stay in range; anything after the fourteenth
  // character is ignored.
  return p.size() >= 14 && digit(p[0]) && digit(p[1]) && p[2] == ':' && digit(p[3]) &&
         digit(p[4]) && p[5] == '.' && digit(p[6]) && digit(p[7]) && digit(p[8]) && digit(p[9]) &&
         digit(p[10]) && digit(p[11]) && p[12] == '-' && digit(p[13]);
}

} // namespace varnel::cli
