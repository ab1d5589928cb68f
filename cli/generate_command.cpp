#include <cstdio>

#include "commands.h"

namespace varnel::cli {

int runGenerateCommand(int, char **) {
  std::fputs("varnel-cli generate: not built yet\n", stderr);
  return 1;
}

} // namespace varnel::cli
