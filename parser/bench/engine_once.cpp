// One parse-and-filter pass over a file, for instruction counting under callgrind:
//
//   valgrind --tool=callgrind --toggle-collect='varnel::parseAndFilter*' engine_once FILE
//
// Prints the counters and a checksum of the kept records so that two builds can be compared.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "varnel/parser.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_once FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = varnel::decodeUtf8Lossy(s.str());
  varnel::JournalFileInfo info;
  info.name = "25011512.log";
  info.nowMs = 0;
  varnel::NoiseStats stats;
  size_t keptBytes = 0;
  varnel::parseAndFilter(text, info, stats, {},
                         [&](varnel::JournalEvent &&e) { keptBytes += e.rawLog.size(); });
  std::printf("total %llu kept %llu dropped %llu keptBytes %zu\n",
              static_cast<unsigned long long>(stats.totalParsed),
              static_cast<unsigned long long>(stats.kept),
              static_cast<unsigned long long>(stats.dropped), keptBytes);
  return 0;
}
