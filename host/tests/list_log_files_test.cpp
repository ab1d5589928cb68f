/*
 * Tests the list_log_files command by running it through the host dispatcher against temporary
 * folder trees and checking the JSON array it returns. The cases cover which files are picked:
 * those in the root and those under certain first-level folders, with a .log extension in any
 * letter case. They also cover the byte-order sort of relative paths, the exact field order and
 * millisecond times of an entry, trimming of the folder argument, and the refusal text. On POSIX
 * they check that folder links are not followed and that names which are not valid UTF-8 get
 * replacement characters.
 */
#include <chrono>
#include <gtest/gtest.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

using nlohmann::json;

// Keeps the order of the returned array, so equality checks also test the command's sort.
// json::parse throws on a refusal text, so callers assert ok first.
std::vector<std::string> relativePaths(const CommandOutcome &outcome) {
  std::vector<std::string> paths;
  for (const auto &e : json::parse(outcome.value))
    paths.push_back(e["relative_path"].get<std::string>());
  return paths;
}

// Runs with an empty HostPlatform, so only the "dir" argument drives the listing.
CommandOutcome list(const std::string &dir) {
  return run("list_log_files", {{"dir", dir}});
}

TEST(ListLogFiles, WalksRootFilesAndProcessFolders) {
  struct Case {
    const char *name;
    std::vector<std::string> files; // relative paths made in the root
    std::vector<std::string> listed;
  };
  // ".log" is left out while "..log" is listed, which matches how std::filesystem splits
  // extensions: a name made of one leading dot and text has none. The byte order is worked in the
  // fourth case: Z (0x5A) < C (0x43 under rphost_1/) < _ (0x5F) < b (0x62) < я (lead byte 0xD1).
  // In the first case the same order puts "B.LOG" and "Rphost_1/…" before "a.log".
  const Case cases[] = {
      {"the layout of the server's journal",
       {"a.log", "B.LOG", "notes.txt", ".log", "Rphost_1/x/y/z.log", "archive/old.log"},
       {"B.LOG", "Rphost_1/x/y/z.log", "a.log"}},
      {"first-level folder names",
       {"1cv8_data/q.log", "data/skip.log", "rphost_2/data/w.log", "WPHOST/a.log",
        "rmngr_1541/b.log", "crserver/c.log", "xrphost/d.log", "rphos/e.log"},
       {"1cv8_data/q.log", "WPHOST/a.log", "crserver/c.log", "rmngr_1541/b.log",
        "rphost_2/data/w.log"}},
      {"extension rules",
       {"a.LoG", "b.log.bak", "clog", "d.logs", "..log", "e.", "f.lo", "24010203.log"},
       {"..log", "24010203.log", "a.LoG"}},
      {"byte order of the sort",
       {"rphost_1/b.log", "rphost_1/C.log", "rphost_1/_.log", "rphost_1/я.log", "Z.log"},
       {"Z.log", "rphost_1/C.log", "rphost_1/_.log", "rphost_1/b.log", "rphost_1/я.log"}},
      {"no journal files", {"readme.txt", "data/a.log"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps files of one case out of the next; it is removed at the end of
    // each iteration.
    TempDir root;
    for (const std::string &f : c.files)
      writeBytes(root / fs::u8path(f), "x");
    CommandOutcome out = list(utf8(root.path()));
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(relativePaths(out), c.listed);
  }
}

TEST(ListLogFiles, EntryFieldsInOrder) {
  TempDir root;
  fs::path file = root / "rphost_7" / "24010203.log";
  writeBytes(file, "0123456789");
#ifdef _WIN32
  constexpr int kMillis = 0; // mingw's std::filesystem sets whole seconds only
#else
  constexpr int kMillis = 678;
#endif
  // 2024-01-02T03:04:05.678Z
  auto when = std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + std::chrono::hours{3} +
              std::chrono::minutes{4} + std::chrono::seconds{5} +
              std::chrono::milliseconds{kMillis};
  // Setting the time through file_clock::from_sys lets the expected milliseconds come straight
  // from the system-clock value above.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(when));

  CommandOutcome out = list(utf8(root.path()));
  ASSERT_TRUE(out.ok) << out.value;
  std::string text = out.value;
  // Compact, one line, fields in the order of the record.
  std::string path = utf8(file);
  // A whole-text comparison checks that the output is compact and that the fields come in this
  // order. json(path).dump() escapes the absolute path the way the command must, for example
  // backslashes on Windows. relative_path uses "/" on every platform. size 10 is the length of
  // "0123456789". 1704164645000 is 2024-01-02T03:04:05Z in milliseconds, and kMillis is added to
  // it.
  EXPECT_EQ(text, "[{\"path\":" + json(path).dump() +
                      ",\"name\":\"24010203.log\",\"relative_path\":\"rphost_7/24010203.log\","
                      "\"size\":10,\"modified_ms\":" +
                      std::to_string(1704164645000 + kMillis) + "}]");
}

TEST(ListLogFiles, ModifiedBefore1970IsZero) {
#ifdef _WIN32
  GTEST_SKIP() << "mingw's std::filesystem cannot set a time before 1970";
#endif
  TempDir root;
  fs::path file = root / "old.log";
  writeBytes(file, "x");
  auto when = std::chrono::sys_days{std::chrono::year{1965} / 6 / 1};
  std::error_code ec;
  // The error_code overload turns a file system that refuses the time into a skip rather than an
  // exception.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(when)), ec);
  if (ec)
    GTEST_SKIP() << "the file system keeps no time before 1970: " << ec.message();
  CommandOutcome out = list(utf8(root.path()));
  ASSERT_TRUE(out.ok) << out.value;
  // Times before the epoch are clamped to 0 rather than given as negative numbers.
  EXPECT_EQ(json::parse(out.value)[0]["modified_ms"], 0);
}

TEST(ListLogFiles, RootIsTrimmedOrNotFound) {
  TempDir root;
  writeBytes(root / "a.log", "x");
  std::string dir = utf8(root.path());
  // Leading and trailing spaces, newline, tab and U+3000 are all trimmed before the folder is
  // looked up.
  for (const std::string &given : {"  " + dir, dir + "\n", "\t" + dir + " \u3000"}) {
    CommandOutcome out = list(given);
    ASSERT_TRUE(out.ok) << out.value;
    EXPECT_EQ(relativePaths(out), std::vector<std::string>{"a.log"});
  }

  struct Refusal {
    std::string dir;
    std::string text;
  };
  // Empty and blank input produce the message with nothing after the colon. The trailing space of
  // "missing " is trimmed from the echoed path. A path to a regular file is refused in the same
  // way as a missing one.
  const Refusal refusals[] = {
      {"", "Каталог не найден: "},
      {"   ", "Каталог не найден: "},
      {dir + "/missing ", "Каталог не найден: " + dir + "/missing"},
      {dir + "/a.log", "Каталог не найден: " + dir + "/a.log"},
  };
  for (const Refusal &r : refusals) {
    CommandOutcome out = list(r.dir);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, r.text);
  }
}

#ifndef _WIN32
// A link back to an ancestor folder would make a walk that follows links endless.
TEST(ListLogFiles, LinksToFoldersAreNotFollowed) {
  TempDir root;
  writeBytes(root / "rphost_1" / "a.log", "x");
  writeBytes(root / "outside" / "o.log", "x");
  // "loop" and "up" point back into the tree; "rphost_link" is a folder link with a name that
  // would qualify; "broken.log" dangles.
  fs::create_directory_symlink(root / "rphost_1", root / "rphost_1" / "loop");
  fs::create_directory_symlink(root.path(), root / "rphost_1" / "up");
  fs::create_directory_symlink(root / "outside", root / "rphost_link");
  fs::create_symlink(root / "outside" / "o.log", root / "rphost_1" / "linked.log");
  fs::create_symlink(root / "gone.log", root / "broken.log");

  CommandOutcome out = list(utf8(root.path()));
  ASSERT_TRUE(out.ok) << out.value;
  // Only the file link linked.log is listed, under its link path; none of the folder links is
  // entered, and the dangling link is dropped.
  EXPECT_EQ(relativePaths(out),
            (std::vector<std::string>{"rphost_1/a.log", "rphost_1/linked.log"}));
}

TEST(ListLogFiles, NameThatIsNotUnicode) {
  TempDir root;
  // Byte 0xFF can never start a valid UTF-8 sequence.
  std::string bad = "r\xFF.log";
  writeBytes(root.path() / bad, "x");
  CommandOutcome out = list(utf8(root.path()));
  ASSERT_TRUE(out.ok) << out.value;
  json e = json::parse(out.value)[0];
  // name comes back empty, while relative_path and path put U+FFFD in place of the bad byte.
  EXPECT_EQ(e["name"], "");
  EXPECT_EQ(e["relative_path"], "r\xEF\xBF\xBD.log");
  EXPECT_EQ(e["path"], utf8(root.path()) + "/r\xEF\xBF\xBD.log");
}
#endif

} // namespace
} // namespace varnel::host::testing
