#pragma once
// Subcommands of varnel-cli; each gets the arguments after its own name.

namespace varnel::cli {

int runParseCommand(int argc, char **argv);
int runGenerateCommand(int argc, char **argv);
int runInvokeCommand(int argc, char **argv);
int runServeCommand(int argc, char **argv);

} // namespace varnel::cli
