// varnel-cli parse: journal files and folders in, a summary or JSON lines out.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "file_walk.h"
#include "parse_pipeline.h"
#include "parse_summary.h"

namespace varnel::cli {
namespace {

// Reads the options, collects the .log files below the given paths and runs them through the parse
// pipeline. A sink writes the pipeline's output to stdout and adds up each file's counts. A
// summary of the totals is printed last, after stdout is flushed.
constexpr const char *kUsage =
    "usage: varnel-cli parse [--jsonl] [--no-noise-filter] [--threads N] PATH...\n"
    "  PATH               a journal file, or a folder: every .log file below it (any depth,\n"
    "                     any letter case), sorted by path; linked folders are not entered\n"
    "  --jsonl            one JSON object per record on standard output, summary on stderr\n"
    "  --no-noise-filter  write every record; the counters still show what the filter drops\n"
    "  --threads N        parse N files at a time (default 1); the output is the same for\n"
    "                     every N; each thread reads a file in pieces of about 4 MiB\n"
    "exit status: 0 done; 1 a path or file could not be read (named on stderr; the other\n"
    "files are still parsed when the error is met while parsing) or the output failed;\n"
    "2 bad arguments. A folder without .log files is not an error.\n";

class StdoutSink : public PipelineSink {
public:
  // A short write returns false, which stops the pipeline run.
  bool output(std::string_view data) override {
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
  }
  // The pipeline calls this in file order after all of a file's output. The counts of a file that
  // failed to read are still added, so failedFiles reaches the exit status.
  void fileDone(const JournalFile &, const ParseCounts &counts, const std::string &error) override {
    totals += counts;
    if (!error.empty())
      std::fprintf(stderr, "varnel-cli parse: не удалось прочитать %s\n", error.c_str());
  }
  ParseCounts totals;
};

// errno is reset so that an out-of-range value is caught. For example, "8x" leaves end at 'x', and
// "0" is below 1, so both are rejected.
bool parseThreads(const char *text, int &threads) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno || end == text || *end || value < 1 || value > 256)
    return false;
  threads = static_cast<int>(value);
  return true;
}

} // namespace

int runParseCommand(int argc, char **argv) {
  PipelineOptions options;
  std::vector<std::string> paths;
  bool onlyPaths = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty argument, a lone "-", anything not starting with '-' and everything after "--" are
    // all taken as paths.
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.emplace_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--jsonl") {
      options.jsonl = true;
    } else if (arg == "--no-noise-filter") {
      options.noiseFilter = false;
    } else if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      // Accepts both "--threads 4" and "--threads=4". A bare "--threads" as the last argument
      // yields nullptr and exits with 2.
      const char *value = arg == "--threads" ? (i + 1 < argc ? argv[++i] : nullptr)
                                             : argv[i] + std::strlen("--threads=");
      if (!value || !parseThreads(value, options.threads)) {
        std::fprintf(stderr, "varnel-cli parse: --threads needs a number from 1 to 256\n%s",
                     kUsage);
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "varnel-cli parse: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The timer starts before the folder walk, so the reported seconds include it.
  const auto started = std::chrono::steady_clock::now();
  WalkResult walk = collectJournalFiles(paths);
  for (const std::string &error : walk.errors)
    std::fprintf(stderr, "varnel-cli parse: не удалось прочитать %s\n", error.c_str());
  // Any walk error ends the run before parsing, unlike read errors met while parsing.
  if (!walk.errors.empty())
    return 1;

  StdoutSink sink;
  const bool written = runParsePipeline(walk.files, options, sink);
  // The flush is needed to catch write failures still held in the stdout buffer.
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "varnel-cli parse: ошибка записи в стандартный вывод: %s\n",
                 std::strerror(errno));
    return 1;
  }
  SummaryContext context;
  context.noiseFilter = options.noiseFilter;
  context.threads = options.threads;
  context.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string summary = formatSummary(sink.totals, context);
  // With --jsonl the summary goes to stderr, so stdout carries only JSON lines.
  FILE *summaryOut = options.jsonl ? stderr : stdout;
  if (std::fputs(summary.c_str(), summaryOut) < 0 || std::fflush(summaryOut) != 0) {
    std::fprintf(stderr, "varnel-cli parse: ошибка записи сводки: %s\n", std::strerror(errno));
    return 1;
  }
  // Exits with 1 if any file failed while parsing, even though the other files were parsed and
  // summarised.
  return sink.totals.failedFiles ? 1 : 0;
}

} // namespace varnel::cli
