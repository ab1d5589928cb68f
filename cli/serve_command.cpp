/*
 * Implements the serve subcommand. It reads --open, --port N or --port=N, and --help, rejects any
 * other argument with usage text and exit code 2, and otherwise hands the options to runServe and
 * returns its result. In a build without serve support, the same entry point only prints a notice
 * and returns 1.
 */
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "commands.h"
#if VARNEL_HAVE_SERVE
#include "varnel/serve/serve.h"
#endif

namespace varnel::cli {

#if VARNEL_HAVE_SERVE
namespace {

void printServeUsage(std::FILE *out) {
  std::fprintf(out,
               "usage: varnel-cli serve [--port N] [--open]\n"
               "  Serves the pages and the native commands on http://127.0.0.1 only.\n"
               "  --port N  listen on port N; 0 picks a free port. Without it port %d is\n"
               "            tried first and a free port is picked if it is taken.\n"
               "  --open    open the address in the system browser\n"
               "  The printed address carries this run's token; command calls without it are\n"
               "  refused. Ctrl+C stops the server.\n",
               varnel::serve::kDefaultPort);
}

// from_chars must consume the whole text, and the value must lie within 0..65535. So "80x", "",
// "-1" and "70000" are rejected, and `port` is left untouched on failure.
bool parsePort(std::string_view text, int &port) {
  int value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
    return false;
  port = value;
  return true;
}

} // namespace

int runServeCommand(int argc, char **argv) {
  varnel::serve::ServeOptions options;
  // Every element of argv is treated as an argument. Anything not recognised stops the command
  // before the server starts.
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--open") {
      options.open = true;
    } else if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], options.port)) {
        std::fprintf(stderr, "varnel-cli serve: bad port: %s\n", argv[i]);
        return 2;
      }
    } else if (arg.starts_with("--port=")) {
      // substr(7) skips "--port=", so "--port=8080" parses "8080". The error message prints the
      // same tail via argv[i] + 7.
      if (!parsePort(arg.substr(7), options.port)) {
        std::fprintf(stderr, "varnel-cli serve: bad port: %s\n", argv[i] + 7);
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      printServeUsage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "varnel-cli serve: unknown argument: %s\n", argv[i]);
      printServeUsage(stderr);
      return 2;
    }
  }
  return varnel::serve::runServe(options, stdout);
}
#else
int runServeCommand(int, char **) {
  std::fputs("varnel-cli serve: this build has no built-in pages (VARNEL_BUILD_PAGES is off)\n",
             stderr);
  return 1;
}
#endif

} // namespace varnel::cli
