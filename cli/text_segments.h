#pragma once
// Where a journal text may be cut so that the pieces parse one by one exactly as the whole text
// parses: right after a line feed that a record-start line follows. No record is split there,
// and only the first piece can hold the lines before the first record.

#include <string_view>

namespace varnel::cli {

// Minutes, colon, seconds, point, six digits, hyphen and a digit: the start of a record.
bool isRecordStartLine(std::string_view line);

} // namespace varnel::cli
