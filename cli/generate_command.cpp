// varnel-cli generate: a synthetic journal folder for tests, samples and benchmarks.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "commands.h"
#include "journal_generator.h"

namespace varnel::cli {
namespace {

// Printed to stdout for --help and to stderr after every argument error.
constexpr const char *kUsage =
    "usage: varnel-cli generate --out DIR [options]\n"
    "  --out DIR          folder to write rphost_<pid>/ and rmngr_<pid>/ into (created)\n"
    "  --seed N           seed of the generator (default 1); same options, same bytes\n"
    "  --size BYTES       about this many bytes in total, e.g. 64M, 1G (default 64M)\n"
    "  --processes N      rphost folders (default 2); one rmngr folder is always added\n"
    "  --hours N          hourly files per folder (default 4)\n"
    "  --start STAMP      first hour, yyyy-mm-ddThh (default 2025-01-15T10)\n"
    "  --crlf             CR LF line breaks\n"
    "  --bom              a UTF-8 byte-order mark at the start of every file\n";

// Accepts only a whole decimal in [lo, hi]: errno catches strtoll overflow, end == text catches an
// empty or non-numeric start, and *end catches trailing text, so "12x" and "" are refused.
bool parseCount(const char *text, long lo, long hi, long &out) {
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || value < lo || value > hi)
    return false;
  out = static_cast<long>(value);
  return true;
}

} // namespace

int runGenerateCommand(int argc, char **argv) {
  GeneratorOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Consumes the following argument by advancing i, so the loop never treats an option's value
    // as an option; returns nullptr when the option stands last.
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    auto bad = [&](const char *what) {
      std::fprintf(stderr, "varnel-cli generate: %s\n%s", what, kUsage);
      return 2;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--crlf") {
      options.crlf = true;
    } else if (arg == "--bom") {
      options.bom = true;
    } else if (arg == "--out") {
      const char *v = value();
      if (!v || !*v)
        return bad("--out needs a folder");
      options.outDir = v;
    } else if (arg == "--seed") {
      const char *v = value();
      char *end = nullptr;
      errno = 0;
      // A leading '-' is refused up front because strtoull would accept it and wrap the negated
      // value; errno then flags overflow and *end flags trailing text.
      if (!v || !*v || *v == '-')
        return bad("--seed needs a non-negative number");
      options.seed = std::strtoull(v, &end, 10);
      if (errno || *end)
        return bad("--seed needs a non-negative number");
    } else if (arg == "--size") {
      const char *v = value();
      // A missing value and an unparsable one end in the same message.
      const auto size = v ? parseByteSize(v) : std::nullopt;
      if (!size)
        return bad("--size needs a size such as 64M or 1G");
      options.totalBytes = *size;
    } else if (arg == "--processes" || arg == "--hours") {
      const char *v = value();
      long n = 0;
      // One branch serves both options: the option name picks the upper bound, 8784 hours or 1000
      // processes, as well as the field written.
      if (!v || !parseCount(v, 1, arg == "--hours" ? 24 * 366 : 1000, n))
        return bad(arg == "--hours" ? "--hours needs a number from 1 to 8784"
                                    : "--processes needs a number from 1 to 1000");
      (arg == "--hours" ? options.hours : options.processes) = static_cast<int>(n);
    } else if (arg == "--start") {
      const char *v = value();
      const auto stamp = v ? parseHourStamp(v) : std::nullopt;
      if (!stamp)
        return bad("--start needs yyyy-mm-ddThh, e.g. 2025-01-15T10");
      options.start = *stamp;
    } else if (options.outDir.empty() && !arg.empty() && arg[0] != '-') {
      options.outDir = argv[i];
    } else {
      std::fprintf(stderr, "varnel-cli generate: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  // Without a folder nothing is generated, and the exit status is 2 as for other usage errors.
  if (options.outDir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Only generation is timed; argument parsing lies outside the measured span.
  const auto started = std::chrono::steady_clock::now();
  const GenerateResult result = generateJournal(options);
  // Write failures exit with 1, apart from the 2 of usage errors; result.error already begins with
  // the failing path.
  if (!result.ok) {
    std::fprintf(stderr, "varnel-cli generate: не удалось записать %s\n", result.error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The summary goes to stderr like every other message of this command, so stdout stays empty
  // except for --help.
  std::fprintf(stderr, "Создано файлов: %zu, байт: %llu, записей: %llu за %.2f с в %s\n",
               result.files.size(), static_cast<unsigned long long>(result.bytes),
               static_cast<unsigned long long>(result.records), seconds, options.outDir.c_str());
  return 0;
}

} // namespace varnel::cli
