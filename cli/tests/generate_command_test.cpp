// varnel-cli generate, driven as a program: options, refusals, and the journal it writes.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_test_support.h"

namespace varnel::cli {
namespace {

using test::readFile;
using test::runCli;
using test::TempDir;
using test::writeFile;

// Each refused invocation must exit with the listed code and name the offending option in stderr.
// The final check proves that none of the refused runs created the output folder.
TEST(GenerateCommand, RefusesBadOptionsAndUnwritableFolders) {
  TempDir dir;
  writeFile(dir / "file", "x");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errText;
  };
  // Option errors exit with 2. The last case places the output under a regular file, which is a
  // filesystem failure and exits with 1.
  const Case cases[] = {
      {{"generate"}, 2, "usage: varnel-cli generate"},
      {{"generate", "--out", dir / "a", "--size", "12X"}, 2, "--size"},
      {{"generate", "--out", dir / "a", "--size", "0"}, 2, "--size"},
      {{"generate", "--out", dir / "a", "--start", "2025-02-30T10"}, 2, "--start"},
      {{"generate", "--out", dir / "a", "--processes", "0"}, 2, "--processes"},
      {{"generate", "--out", dir / "a", "--hours", "-1"}, 2, "--hours"},
      {{"generate", "--out", dir / "a", "--seed", "x"}, 2, "--seed"},
      {{"generate", "--out", dir / "a", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"generate", "--out", dir / "file/sub", "--size", "10K"}, 1, "Not a directory"},
  };
  for (const Case &c : cases) {
    // The last argument is distinct for every case, so it identifies the failing case in the test
    // output.
    SCOPED_TRACE(c.args.back());
    const auto run = runCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.errText), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

// Two runs with identical options, written into separate folders, must produce byte-identical
// files under the same relative paths.
TEST(GenerateCommand, WritesTheSameJournalForTheSameOptions) {
  TempDir dir;
  const std::vector<std::string> options = {
      "--seed",  "5", "--size",  "300K",          "--processes", "2",
      "--hours", "2", "--start", "2025-03-01T23", "--crlf",      "--bom"};
  for (const char *out : {"one", "two"}) {
    std::vector<std::string> args = {"generate", "--out", dir / out};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = runCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two worker folders plus one manager folder, each holding two hour files, make 6 files.
    EXPECT_NE(run.err.find("Создано файлов: 6"), std::string::npos) << run.err;
  }
  size_t files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir / "one")) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    const auto relative = std::filesystem::relative(entry.path(), dir / "one");
    const std::string name = relative.filename().string();
    // A start of 2025-03-01T23 with 2 hours crosses midnight, giving hour files for 23:00 on March
    // 1 and 00:00 on March 2.
    EXPECT_TRUE(name == "25030123.log" || name == "25030200.log") << name;
    const std::string bytes = readFile(entry.path().string());
    EXPECT_EQ(bytes, readFile(dir / ("two/" + relative.string())));
    // rfind with position 0 only matches at the start, so this checks that the file begins with
    // the byte order mark requested by --bom.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
  }
  EXPECT_EQ(files, 6u);

  // The journal it wrote parses without errors.
  const auto parse = runCli({"parse", dir / "one"});
  EXPECT_EQ(parse.exitCode, 0) << parse.err;
  EXPECT_EQ(test::summaryNumber(parse.out, "Файлов"), 6u);
}

} // namespace
} // namespace varnel::cli
