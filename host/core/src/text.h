#pragma once
// UTF-8 helpers of the commands: trimming, lossy decoding, validation.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::host::text {

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trimWhiteSpace(std::string_view s);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart with U+FFFD (the decoding of
// the WHATWG Encoding standard). A byte-order mark is kept as U+FEFF.
std::string decodeUtf8Lossy(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// Length of a trailing, valid but incomplete multi-byte sequence (0 to 3 bytes): the start of a
// character that the end of the bytes cut.
size_t incompleteUtf8TailLength(std::string_view bytes);

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string &out, char32_t cp);

} // namespace varnel::host::text
