#pragma once
// Noise filter and parse diagnostics.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/journal_event.h"

namespace varnel {

struct NoiseStats {
  uint64_t totalParsed = 0;
  uint64_t kept = 0;
  uint64_t dropped = 0;
  uint64_t tlockOk = 0;
  uint64_t sdblBegin = 0;
  uint64_t sdblCommit = 0;
  uint64_t sdblOther = 0;
  uint64_t sqlFast = 0;
  uint64_t otherNoise = 0;

  NoiseStats &operator+=(const NoiseStats &other);
};

struct NoiseOptions {
  double slowSqlSec = 1.0;
};

struct NoiseDecision {
  bool keep = true;
  std::string bucket; // counter name of a dropped record
};

NoiseStats createNoiseStats();
NoiseDecision classifyNoise(const JournalEvent &record, const NoiseOptions &options = {});
// Appends the kept records to the result in input order and updates `counters` in place.
std::vector<JournalEvent> filterNoise(std::vector<JournalEvent> records, NoiseStats &counters,
                                      const NoiseOptions &options = {});
JournalEvent &diagnoseParsedEvent(JournalEvent &record);

} // namespace varnel
