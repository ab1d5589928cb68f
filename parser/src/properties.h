#pragma once
// Property lookup in one record's text: every key the record rules read, found in one pass.

#include <cstdint>
#include <string_view>

namespace varnel::detail {

// Keys read by the plain rule: the first "key=" followed by a character other than a comma or a
// line feed; the value runs to the next comma, line feed or the end.
enum PlainKey : uint8_t {
  kUsr,
  kComputerName,
  kApplicationName,
  kConnectID,
  kWaitConnections,
  kProcessName,
  kSessionID,
  kTrans,
  kFunc,
  kDbms,
  kException,
  kPlainKeyCount
};

// Keys read by the quoted-aware rule: a double-quoted value anywhere, else a single-quoted one,
// else the characters after the first "key=" up to a comma or line feed.
enum QuotedKey : uint8_t {
  kSql,
  kContext,
  kPlanSQLText,
  kRegions,
  kLocks,
  kDeadlockIntersections,
  kDescr,
  kQuotedKeyCount
};

// "key=" in any letter case and not preceded by a Latin letter, digit or underscore.
enum Marker : uint8_t {
  kMarkRegions,
  kMarkLocks,
  kMarkSql,
  kMarkContext,
  kMarkPlanSQLText,
  kMarkerCount
};

extern const std::string_view kPlainKeyNames[kPlainKeyCount];
extern const std::string_view kQuotedKeyNames[kQuotedKeyCount];
extern const std::string_view kMarkerNames[kMarkerCount];

struct RecordProperties {
  std::string_view plain[kPlainKeyCount];
  std::string_view quoted[kQuotedKeyCount];
  bool marker[kMarkerCount] = {};
  // Digits, commas and points after the first Dur= (else Duration=) followed by one of them.
  std::string_view durationText;
  bool hasDurationText = false;
  // Digits after the first RowsAffected= followed by a digit.
  std::string_view rowsAffectedDigits;
  bool hasRowsAffected = false;
};

// All of the above for one record text, in one pass over its equals signs.
void scanRecordProperties(std::string_view text, RecordProperties &out);

// Single-rule lookups, for records that need one or two properties only.
std::string_view readPlainProperty(std::string_view text, std::string_view key);
bool findDurationText(std::string_view text, std::string_view &out);
// The run of Latin letters after the first Func= not preceded by a word character.
std::string_view findFuncLetters(std::string_view text);
// Whether `text` holds "key=" in any letter case, not preceded by a word character.
bool containsMarker(std::string_view text, std::string_view keyWithEquals);

// A quoted value opened right before `from`: two quotes in a row belong to the value; it ends at
// a single quote followed by a comma or standing at the very end. Returns the closing quote's
// index, or npos.
size_t findClosingQuote(std::string_view text, size_t from, char quote);

} // namespace varnel::detail
