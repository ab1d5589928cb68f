/*
 * Shared helpers for the parser tests: a file info that carries only a name, parse wrappers that
 * use it by default, and serializers that turn events and counters into JSON text so whole results
 * compare with one equality.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace varnel::testutil {

inline JournalFileInfo fileNamed(std::string name = "25011512.log") {
  JournalFileInfo info;
  info.name = std::move(name);
  return info;
}

inline std::vector<JournalEvent> parse(std::string_view text,
                                       const JournalFileInfo &info = fileNamed()) {
  return parseJournalText(text, info);
}

// Any count other than exactly one event gives a default event, so field checks then see empty
// values.
inline JournalEvent parseOne(std::string_view text, const JournalFileInfo &info = fileNamed()) {
  auto events = parse(text, info);
  return events.size() == 1 ? events[0] : JournalEvent{};
}

inline std::string toJson(const std::vector<JournalEvent> &events) {
  std::string out;
  for (const auto &e : events) {
    appendEventJson(out, e);
    out += '\n';
  }
  return out;
}

inline std::string toJson(const NoiseStats &s) {
  std::string out;
  appendNoiseStatsJson(out, s);
  return out;
}

} // namespace varnel::testutil
