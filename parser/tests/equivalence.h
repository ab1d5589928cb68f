#pragma once
// Checks shared by the generated-input tests, the real-sample tests and the fuzzer.

#include <string>
#include <string_view>

#include "varnel/noise.h"
#include "varnel/parser.h"

namespace varnel::equivalence {

// Empty when the one-pass property scan of `recordText` equals the per-key oracle, else the first
// difference.
std::string compareScanWithOracle(std::string_view recordText);

// Empty when parseAndFilter gives exactly filterNoise(parseJournalText(...)), records and counters.
std::string compareFilteredParse(std::string_view text, const JournalFileInfo &info,
                                 const NoiseOptions &options = {});

// Empty when the counters satisfy their invariants.
std::string checkInvariants(const NoiseStats &s);

} // namespace varnel::equivalence
