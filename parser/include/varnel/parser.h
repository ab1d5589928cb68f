#pragma once
// Journal record parser: text of one journal file in, records out.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/journal_event.h"
#include "varnel/noise.h"

namespace varnel {

// All records of one file's text (UTF-8), in text order, the orphan record first. No filtering.
std::vector<JournalEvent> parseJournalText(std::string_view text, const JournalFileInfo &info);

// Parse and noise-filter in one pass: only kept records are fully built and handed to `onKept`,
// in text order; `counters` are updated in place exactly as filterNoise would.
void parseAndFilter(std::string_view text, const JournalFileInfo &info, NoiseStats &counters,
                    const NoiseOptions &options,
                    const std::function<void(JournalEvent &&)> &onKept);

// Decoding of raw file bytes: a leading byte-order mark dropped, invalid sequences become U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);
// The same into `out` (replaced), reusing its capacity across files.
void decodeUtf8LossyInto(std::string_view bytes, std::string &out);
// Length of valid UTF-8 text in UTF-16 code units.
size_t utf16Length(std::string_view utf8);

// yyyy-mm-dd and file hour ("" when none) from a journal file name.
struct FileDateFromName {
  std::string date; // empty when the name gives none
  std::string hour; // two digits, empty when the name gives none
};
FileDateFromName fileDateFromName(std::string_view name);

// FNV-1a over UTF-16 code units, base 36.
std::string orphanFingerprint(std::string_view utf8);

} // namespace varnel
