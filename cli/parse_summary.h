#pragma once
// What a parse run counts, per file and in total, and its readable summary.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "varnel/journal_event.h"
#include "varnel/noise.h"

namespace varnel::cli {

struct IncidentCounts {
  uint64_t ttimeout = 0;
  uint64_t tdeadlock = 0;
  uint64_t tlockWaits = 0;
  uint64_t lockExceptions = 0; // EXCP with isLockIncident
};

struct ParseCounts {
  uint64_t files = 0;
  uint64_t failedFiles = 0;
  uint64_t bytes = 0;
  uint64_t records = 0; // records written out (kept, or all without the noise filter)
  NoiseStats noise;
  std::unordered_map<std::string, uint64_t> byEvent; // of the records written out
  IncidentCounts incidents;

  // Counts one record that is written out.
  void countRecord(const JournalEvent &event);
  ParseCounts &operator+=(const ParseCounts &other);
};

// Counts a record into `noise` as filterNoise would, without dropping it.
void countNoiseVerdict(NoiseStats &noise, const JournalEvent &event);

struct SummaryContext {
  bool noiseFilter = true;
  int threads = 1;
  double seconds = 0;
};

std::string formatSummary(const ParseCounts &counts, const SummaryContext &context);

} // namespace varnel::cli
