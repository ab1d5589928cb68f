#include <cstdio>

#include "commands.h"

namespace varnel::cli {

int runInvokeCommand(int, char **) {
  std::fputs("varnel-cli invoke: not built yet\n", stderr);
  return 1;
}

} // namespace varnel::cli
