#pragma once
// Helpers of the CLI tests: a scratch folder, files, and runs of the built varnel-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::cli::test {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &relative) const { return path_ + "/" + relative; }

private:
  std::string path_;
};

// Creates the parent folders as needed.
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built varnel-cli with `args` (no shell), capturing both streams; standard output
// goes to `stdoutPath` instead when one is given (and `out` stays empty).
CliRun runCli(const std::vector<std::string> &args, const std::string &stdoutPath = "");

// The number at the end of the summary line that starts with `label` (after indentation).
std::optional<uint64_t> summaryNumber(const std::string &summary, const std::string &label);

std::vector<std::string> splitLines(const std::string &text);

} // namespace varnel::cli::test
