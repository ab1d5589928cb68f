#pragma once
// Building one record from its text, and the cheap verdict of the noise filter on a record text.

#include <optional>
#include <string>
#include <string_view>

#include "properties.h"
#include "varnel/journal_event.h"
#include "varnel/noise.h"

namespace varnel::detail {

// What every record of one file shares.
struct FileContext {
  std::string fileName;
  std::string fileDate; // yyyy-mm-dd (or the caller's fileDate as given)
  std::string fileHour; // two digits
};
FileContext makeFileContext(const JournalFileInfo &info);

// Reusable buffers of one parse.
struct RecordScratch {
  RecordProperties props;
};

// The comma pieces of a record's first line that the record reads.
struct FirstLine {
  std::string_view eventId, eventName, level;
};
FirstLine readFirstLine(std::string_view rawLog);

void buildRecord(std::string_view rawLog, const FirstLine &first, const FileContext &file,
                 RecordScratch &scratch, JournalEvent &event);
void buildOrphan(std::string_view rawLog, const FileContext &file, JournalEvent &event);

// The counter a dropped record goes to; Keep for a kept one.
enum class NoiseBucket : uint8_t { Keep, TlockOk, SdblBegin, SdblCommit, SdblOther, SqlFast };

// The noise verdict for a record text, reading only what the verdict needs.
NoiseBucket classifyRecordText(std::string_view rawLog, const FirstLine &first,
                               const NoiseOptions &options);

// The event names the rules tell apart.
enum class EventKind : uint8_t {
  Other,
  EXCP,
  CALL,
  ERROR,
  DBMSSQL,
  CONN,
  TRPR,
  UNPARSED,
  TLOCK,
  TTIMEOUT,
  TDEADLOCK,
  SDBL,
  DBPOSTGRS,
  DBORACLE,
  DB2
};
EventKind eventKindOf(std::string_view trimmedName);

// Shared rules.
std::optional<double> recordDuration(EventKind kind, int64_t micros, const bool *hasDurationText,
                                     std::string_view durationText, std::string_view rawLog);
std::string_view sdblFunction(std::string_view sdblFunc, std::string_view rawLog);
NoiseBucket noiseBucket(EventKind kind, std::string_view waitConnections, std::string_view sdblFunc,
                        std::string_view rawLog, std::optional<double> durationSec,
                        const NoiseOptions &options);
NoiseDecision decideNoise(EventKind kind, std::string_view waitConnections,
                          std::string_view sdblFunc, std::string_view rawLog,
                          std::optional<double> durationSec, const NoiseOptions &options);
void diagnose(JournalEvent &event, const bool *markers);
// Adds one dropped record to the counter its bucket names (otherNoise when it names none).
void countDropped(NoiseStats &counters, std::string_view bucket);
void countDropped(NoiseStats &counters, NoiseBucket bucket);

} // namespace varnel::detail
