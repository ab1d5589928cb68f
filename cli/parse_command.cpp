#include <cstdio>

#include "commands.h"

namespace varnel::cli {

int runParseCommand(int, char **) {
  std::fputs("varnel-cli parse: not built yet\n", stderr);
  return 1;
}

} // namespace varnel::cli
