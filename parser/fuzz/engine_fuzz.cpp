// libFuzzer entry: raw bytes decoded as a journal file; the engine must not crash or hang, the
// counters must hold their invariants, the filtered parse must equal the filter of the full
// parse, and the one-pass property scan must equal the per-key oracle.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "equivalence.h"
#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace {

void failIf(const std::string &problem, const std::string &text) {
  if (problem.empty())
    return;
  std::fprintf(stderr, "invariant broken: %s\ninput: %s\n", problem.c_str(), text.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text =
      varnel::decodeUtf8Lossy(std::string_view(reinterpret_cast<const char *>(data), size));
  varnel::JournalFileInfo info;
  info.name = (size % 3 == 0) ? "25011512.log" : (size % 3 == 1) ? "2025011512.LOG" : "x.log";
  info.lastModified = (size % 2) ? 1710054300000.0 : 0.0;
  info.nowMs = 1710054300000.0;

  failIf(varnel::equivalence::compareScanWithOracle(text), text);
  const auto events = varnel::parseJournalText(text, info);
  std::string json;
  for (const auto &e : events) {
    failIf(varnel::equivalence::compareScanWithOracle(e.rawLog), e.rawLog);
    varnel::appendEventJson(json, e);
  }
  failIf(varnel::equivalence::compareFilteredParse(text, info), text);
  return 0;
}
