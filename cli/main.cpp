/*
 * Dispatches the first argument to one of four subcommand runners, each given only the arguments
 * after the subcommand name. A missing or unknown command prints the usage to stderr and exits
 * with 2, while help prints it to stdout and exits with 0.
 */
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

void printUsage(FILE *out) {
  std::fputs("Варнель — разбор технологического журнала 1С\n"
             "\n"
             "usage:\n"
             "  varnel-cli parse [--jsonl] [--no-noise-filter] [--threads N] PATH...\n"
             "  varnel-cli generate [options] DIR        (see: varnel-cli generate --help)\n"
             "  varnel-cli invoke NAME JSON\n"
             "  varnel-cli serve [--port N] [--open]\n",
             out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  const char *sub = argv[1];
  // argc - 2 and argv + 2 drop the program and subcommand names, so each runner's argv[0] is the
  // first argument after the subcommand.
  if (!std::strcmp(sub, "parse"))
    return varnel::cli::runParseCommand(argc - 2, argv + 2);
  if (!std::strcmp(sub, "generate"))
    return varnel::cli::runGenerateCommand(argc - 2, argv + 2);
  if (!std::strcmp(sub, "invoke"))
    return varnel::cli::runInvokeCommand(argc - 2, argv + 2);
  if (!std::strcmp(sub, "serve"))
    return varnel::cli::runServeCommand(argc - 2, argv + 2);
  if (!std::strcmp(sub, "--help") || !std::strcmp(sub, "-h") || !std::strcmp(sub, "help")) {
    printUsage(stdout);
    return 0;
  }
  std::fprintf(stderr, "varnel-cli: unknown command: %s\n", sub);
  printUsage(stderr);
  return 2;
}
