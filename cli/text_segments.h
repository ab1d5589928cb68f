#pragma once
// A file's text cut into pieces that parse one by one exactly as the whole text parses: every
// cut lies right after a line feed that a record-start line follows, so no record is split and
// only the first piece can hold the lines before the first record.

#include <cstddef>
#include <string_view>

namespace varnel::cli {

// Minutes, colon, seconds, point, six digits, hyphen and a digit: the start of a record.
bool isRecordStartLine(std::string_view line);

// End of the piece that begins at `from`: the first cut at or after `from + target` bytes, or
// the end of the text when there is none.
size_t nextPieceEnd(std::string_view text, size_t from, size_t target);

} // namespace varnel::cli
