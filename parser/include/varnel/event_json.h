#pragma once
// One record as a JSON object: every field under its own name, dateTime as ms or null.

#include <string>

#include "varnel/journal_event.h"
#include "varnel/noise.h"

namespace varnel {

void appendEventJson(std::string &out, const JournalEvent &event);
void appendNoiseStatsJson(std::string &out, const NoiseStats &stats);

} // namespace varnel
