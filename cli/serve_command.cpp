#include <cstdio>

#include "commands.h"

namespace varnel::cli {

int runServeCommand(int, char **) {
  std::fputs("varnel-cli serve: not built yet\n", stderr);
  return 1;
}

} // namespace varnel::cli
