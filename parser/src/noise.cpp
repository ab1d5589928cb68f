// Noise filter and parse diagnostics over built records.

#include "varnel/noise.h"

#include "js_text.h"
#include "record.h"

namespace varnel {

// Adds every counter of o, so counts from several runs can be summed into one.
NoiseStats &NoiseStats::operator+=(const NoiseStats &o) {
  totalParsed += o.totalParsed;
  kept += o.kept;
  dropped += o.dropped;
  tlockOk += o.tlockOk;
  sdblBegin += o.sdblBegin;
  sdblCommit += o.sdblCommit;
  sdblOther += o.sdblOther;
  sqlFast += o.sqlFast;
  otherNoise += o.otherNoise;
  return *this;
}

NoiseStats createNoiseStats() {
  return NoiseStats{};
}

// The event name is trimmed before its kind is looked up.
NoiseDecision classifyNoise(const JournalEvent &record, const NoiseOptions &options) {
  return detail::decideNoise(detail::eventKindOf(detail::jsTrim(record.eventName)),
                             record.waitConnections, record.sdblFunc, record.rawLog,
                             record.durationSec, options);
}

// Takes the records by value and moves each kept one into the result; dropped records are
// destroyed with records. Each record raises totalParsed and exactly one of kept or dropped, and a
// dropped record also raises one bucket counter.
std::vector<JournalEvent> filterNoise(std::vector<JournalEvent> records, NoiseStats &counters,
                                      const NoiseOptions &options) {
  std::vector<JournalEvent> kept;
  kept.reserve(records.size());
  for (JournalEvent &r : records) {
    ++counters.totalParsed;
    const NoiseDecision d = classifyNoise(r, options);
    if (d.keep) {
      ++counters.kept;
      kept.push_back(std::move(r));
    } else {
      ++counters.dropped;
      detail::countDropped(counters, d.bucket);
    }
  }
  return kept;
}

// Passes nullptr as the second argument and returns the same record it was given.
JournalEvent &diagnoseParsedEvent(JournalEvent &record) {
  detail::diagnose(record, nullptr);
  return record;
}

namespace detail {

// Any name not listed counts as otherNoise.
void countDropped(NoiseStats &c, std::string_view bucket) {
  if (bucket == "tlockOk")
    ++c.tlockOk;
  else if (bucket == "sdblBegin")
    ++c.sdblBegin;
  else if (bucket == "sdblCommit")
    ++c.sdblCommit;
  else if (bucket == "sdblOther")
    ++c.sdblOther;
  else if (bucket == "sqlFast")
    ++c.sqlFast;
  else
    ++c.otherNoise;
}

void countDropped(NoiseStats &c, NoiseBucket bucket) {
  switch (bucket) {
  case NoiseBucket::TlockOk:
    ++c.tlockOk;
    break;
  case NoiseBucket::SdblBegin:
    ++c.sdblBegin;
    break;
  case NoiseBucket::SdblCommit:
    ++c.sdblCommit;
    break;
  case NoiseBucket::SdblOther:
    ++c.sdblOther;
    break;
  case NoiseBucket::SqlFast:
    ++c.sqlFast;
    break;
  // Keep changes no counter; no case in this overload raises otherNoise.
  case NoiseBucket::Keep:
    break;
  }
}

} // namespace detail

} // namespace varnel
