/*
 * Helpers for tests that run the built varnel-cli as a child process. runCli spawns it with
 * standard output and error redirected into files, waits for it, and reads those files back. The
 * files live in a TempDir, which creates a unique folder and removes it with all its contents on
 * destruction. splitLines and summaryNumber then pick labelled numbers out of the captured summary
 * text.
 */
#include "cli_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace varnel::cli::test {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed writable
  // and afterwards holds the created path.
  std::string templ = (std::filesystem::temp_directory_path() / "varnel-cli-test-XXXXXX").string();
  if (!::mkdtemp(templ.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload of remove_all reports failure instead of throwing, so the destructor
  // cannot throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string &path, const std::string &bytes) {
  // For "dir/a/b.log" this creates "dir/a" and any missing parents before the file is opened.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so both a failed open and a failed write throw.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string &path) {
  // A missing or unreadable file yields an empty string rather than an exception.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

CliRun runCli(const std::vector<std::string> &args, const std::string &stdoutPath) {
  // scratch lives until the function returns, so the captured files are read before the folder is
  // removed.
  TempDir scratch;
  const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string &target = stdoutPath.empty() ? outPath : stdoutPath;
  // The file actions open descriptors 1 and 2 in the child before the program starts. O_TRUNC
  // makes sure no earlier content is mixed into the capture.
  posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The same path serves as the program to execute and as its argv[0].
  std::vector<std::string> argv = {VARNEL_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> raw;
  // data() on non-const strings yields the char* that posix_spawn expects, and `argv` owns that
  // storage for as long as the child is being started.
  for (auto &arg : argv)
    raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  CliRun run;
  // On failure the file actions are destroyed before throwing, so both paths release them.
  if (posix_spawn(&pid, VARNEL_CLI_PATH, &actions, nullptr, raw.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error("cannot start " VARNEL_CLI_PATH);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, so a crash on signal 11 gives
  // 139.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdoutPath.empty())
    run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A trailing newline adds no empty element: "a\nb\n" gives {"a","b"}, while "a\n\nb" keeps the
  // empty middle line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<uint64_t> summaryNumber(const std::string &summary, const std::string &label) {
  for (const std::string &line : splitLines(summary)) {
    // Leading spaces are skipped so indented rows match. The test is a prefix match, so the first
    // line that starts with the label wins. "Файлов" therefore matches "Файлов: 6", because that
    // line is printed before "Файлов не прочитано".
    const size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos || line.compare(begin, label.size(), label) != 0)
      continue;
    // The last ": " is used, and everything after it must be digits. "Байт: 100 (0.0 МиБ)" is
    // skipped because its tail is not a whole number.
    const size_t colon = line.rfind(": ");
    if (colon == std::string::npos)
      continue;
    const std::string tail = line.substr(colon + 2);
    char *end = nullptr;
    const unsigned long long value = std::strtoull(tail.c_str(), &end, 10);
    if (end != tail.c_str() && *end == '\0')
      return value;
  }
  return std::nullopt;
}

} // namespace varnel::cli::test
