#include <cstdio>
#include <string>

#include "commands.h"
#include "varnel/host/commands.h"

namespace varnel::cli {

// varnel-cli invoke NAME [JSON]: one native command through the host's dispatch. There is no
// window here, so save_logcfg_file is not offered (as in the serve mode).
int runInvokeCommand(int argc, char **argv) {
  if (argc < 1 || argc > 2) {
    std::fputs("usage: varnel-cli invoke NAME [JSON]\n", stderr);
    return 2;
  }
  host::HostPlatform platform; // no save dialog
  host::CommandOutcome outcome =
      host::dispatchCommand(argv[0], argc == 2 ? argv[1] : "{}", platform);
  std::string line = outcome.value + "\n";
  std::fwrite(line.data(), 1, line.size(), outcome.ok ? stdout : stderr);
  return outcome.ok ? 0 : 1;
}

} // namespace varnel::cli
