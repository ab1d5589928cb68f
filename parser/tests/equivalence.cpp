/*
 * Test helpers that run two independent routes over the same input and report the first
 * disagreement as text, an empty string meaning agreement. One route pair compares the one-pass
 * property scan and the single-key readers against a per-key oracle. The other compares
 * parseAndFilter with filterNoise applied to parseJournalText, by records and by counters. It then
 * checks the counter sums.
 */
#include "equivalence.h"

#include "oracle.h"
#include "properties.h"
#include "varnel/event_json.h"

namespace varnel::equivalence {

namespace {

// Brackets make empty values and edge spaces visible in a message.
std::string quote(std::string_view v) {
  return "[" + std::string(v) + "]";
}

} // namespace

std::string compareScanWithOracle(std::string_view text) {
  detail::RecordProperties fast, slow;
  detail::scanRecordProperties(text, fast);
  oracle::properties(text, slow);
  // Each plain key is checked twice: the full scan's slot and readPlainProperty's lone lookup must
  // both match the oracle.
  for (size_t k = 0; k < detail::kPlainKeyCount; ++k) {
    if (fast.plain[k] != slow.plain[k])
      return "plain " + std::string(detail::kPlainKeyNames[k]) + ": " + quote(fast.plain[k]) +
             " vs " + quote(slow.plain[k]);
    const std::string_view single = detail::readPlainProperty(text, detail::kPlainKeyNames[k]);
    if (single != slow.plain[k])
      return "single plain " + std::string(detail::kPlainKeyNames[k]) + ": " + quote(single) +
             " vs " + quote(slow.plain[k]);
  }
  for (size_t k = 0; k < detail::kQuotedKeyCount; ++k)
    if (fast.quoted[k] != slow.quoted[k])
      return "quoted " + std::string(detail::kQuotedKeyNames[k]) + ": " + quote(fast.quoted[k]) +
             " vs " + quote(slow.quoted[k]);
  // A marker counts when its name followed by = appears; both the scan flag and containsMarker
  // must equal the oracle.
  for (size_t k = 0; k < detail::kMarkerCount; ++k) {
    const std::string key = std::string(detail::kMarkerNames[k]) + "=";
    if (fast.marker[k] != slow.marker[k] || detail::containsMarker(text, key) != slow.marker[k])
      return "marker " + key;
  }
  std::string_view single;
  const bool singleFound = detail::findDurationText(text, single);
  if (fast.hasDurationText != slow.hasDurationText || fast.durationText != slow.durationText ||
      singleFound != slow.hasDurationText || single != slow.durationText)
    return "duration: " + quote(fast.durationText) + " vs " + quote(slow.durationText);
  if (fast.hasRowsAffected != slow.hasRowsAffected ||
      fast.rowsAffectedDigits != slow.rowsAffectedDigits)
    return "rowsAffected: " + quote(fast.rowsAffectedDigits) + " vs " +
           quote(slow.rowsAffectedDigits);
  return {};
}

// Each parsed record is either kept or dropped, and each drop falls into exactly one of the six
// counters.
std::string checkInvariants(const NoiseStats &s) {
  if (s.totalParsed != s.kept + s.dropped)
    return "totalParsed != kept + dropped";
  if (s.dropped != s.tlockOk + s.sdblBegin + s.sdblCommit + s.sdblOther + s.sqlFast + s.otherNoise)
    return "dropped != sum of the six counters";
  return {};
}

// Records are compared as their JSON lines, so the two routes agree when their serialized records
// agree byte for byte.
std::string compareFilteredParse(std::string_view text, const JournalFileInfo &info,
                                 const NoiseOptions &options) {
  NoiseStats viaFilter;
  const auto all = parseJournalText(text, info);
  const auto kept = filterNoise(all, viaFilter, options);
  std::string expected;
  for (const auto &e : kept) {
    appendEventJson(expected, e);
    expected += '\n';
  }
  NoiseStats viaOnePass;
  std::string got;
  parseAndFilter(text, info, viaOnePass, options, [&](JournalEvent &&e) {
    appendEventJson(got, e);
    got += '\n';
  });
  std::string a, b;
  appendNoiseStatsJson(a, viaFilter);
  appendNoiseStatsJson(b, viaOnePass);
  if (a != b)
    return "counters " + b + " vs " + a;
  // The message shows a 160-byte window of each side, starting up to 80 bytes before the first
  // differing byte.
  if (got != expected) {
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
      ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return "records differ near: " + got.substr(from, 160) + "\n vs " + expected.substr(from, 160);
  }
  // otherNoise must stay zero: every drop made by filterNoise lands in one of the five named
  // buckets.
  if (viaFilter.otherNoise != 0)
    return "otherNoise counted";
  return checkInvariants(viaOnePass);
}

} // namespace varnel::equivalence
