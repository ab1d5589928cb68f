/*
 * Tests the workspace backup commands through run(): writing a snapshot, reading it back,
 * archiving it, listing the snapshot files, and the error text each command gives. The fixture
 * points XDG_DATA_HOME at a temporary home and skips when no disposable data folder is available.
 * Snapshots live in the data folder's log directory as snapshot_ID.json. Archiving renames a
 * snapshot to archive_snapshot_ID.json, and a later write of the same id removes that archive.
 */
#include <chrono>
#include <gtest/gtest.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

using nlohmann::json;

class BackupStore : public ::testing::Test {
protected:
  void SetUp() override {
    // When disposableDataFolder yields nothing, every test in this fixture is skipped.
    if (!disposableDataFolder())
      GTEST_SKIP() << "needs a disposable Local AppData folder";
  }

  fs::path data() const { return *dataFolder(); }
  // This is the folder where every snapshot and archive file of these tests is expected to appear.
  fs::path log() const { return data() / "log"; }

  TempDir home_;
  // xdg_ is declared after home_, so it is built from an existing path. Members are destroyed in
  // reverse order, so xdg_ goes before the folder.
  ScopedEnv xdg_{"XDG_DATA_HOME", utf8(home_.path())};
};

// These are thin wrappers that name the command and build its JSON arguments. Each returns the
// dispatch outcome unchanged: ok plus a value text.
CommandOutcome write(const std::string &id, const std::string &text) {
  return run("write_workspace_backup", {{"sessionId", id}, {"json", text}});
}
CommandOutcome read(const std::string &id) {
  return run("read_workspace_backup", {{"sessionId", id}});
}
CommandOutcome archive(const std::string &id) {
  return run("archive_workspace_backup", {{"sessionId", id}});
}
CommandOutcome list() {
  return run("list_workspace_backups", json::object());
}

TEST_F(BackupStore, WritesTrimmedIdAndReadsTheSameText) {
  std::string text = "{\"name\":\"Анализ\",\"events\":[]}\r\n";
  // The id has leading spaces and a trailing tab. The file name shows it was trimmed, while the
  // text, with its Cyrillic and CRLF ending, is stored byte for byte.
  CommandOutcome out = write("  ws_abc_123456\t", text);
  ASSERT_TRUE(out.ok) << out.value;
  // A successful write answers with the JSON literal null.
  EXPECT_EQ(out.value, "null");
  EXPECT_EQ(readBytes(log() / "snapshot_ws_abc_123456.json"), text);

  CommandOutcome back = read("ws_abc_123456");
  ASSERT_TRUE(back.ok) << back.value;
  // The read result is a JSON string, so it is parsed before it is compared with the original
  // text.
  EXPECT_EQ(json::parse(back.value).get<std::string>(), text);
}

TEST_F(BackupStore, InvalidIdsAreRefusedBeforeAnyFolderIsMade) {
  struct Case {
    std::string id;
    std::string text;
  };
  // Blank ids, including one made only of whitespace and a no-break space, give the empty-id text.
  // A dot, a path separator, a space or non-ASCII letters give the invalid-id text.
  const Case cases[] = {
      {"", "Пустой id сессии"},
      {" \t\n\u00A0", "Пустой id сессии"},
      {"ws.1", "Некорректный id сессии"},
      {"../x", "Некорректный id сессии"},
      {"сессия", "Некорректный id сессии"},
      {"a b", "Некорректный id сессии"},
      {"a/b", "Некорректный id сессии"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    // All three commands that take an id are run for each case, and all must give the same refusal
    // text.
    for (const CommandOutcome &out : {write(c.id, "{}"), read(c.id), archive(c.id)}) {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.value, c.text);
    }
  }
  // The data folder must still be absent after every refusal, which shows the id is checked before
  // any directory is created.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(BackupStore, FileStatesThroughWriteArchiveAndWriteAgain) {
  fs::path current = log() / "snapshot_ws_1.json";
  fs::path archived = log() / "archive_snapshot_ws_1.json";

  // Archiving what was never written succeeds and changes nothing.
  ASSERT_EQ(archive("ws_1").value, "null");
  EXPECT_FALSE(fs::exists(current));
  EXPECT_FALSE(fs::exists(archived));

  ASSERT_TRUE(write("ws_1", "v1").ok);
  ASSERT_TRUE(write("ws_1", "v2").ok);
  EXPECT_EQ(readBytes(current), "v2");

  // Archiving moves the current snapshot to the archive name and keeps the last written text, v2.
  ASSERT_EQ(archive("ws_1").value, "null");
  EXPECT_FALSE(fs::exists(current));
  EXPECT_EQ(readBytes(archived), "v2");

  CommandOutcome gone = read("ws_1");
  EXPECT_FALSE(gone.ok);
  // The not-found text ends with the full path of the missing snapshot file.
  EXPECT_EQ(gone.value, "Бэкап не найден: " + utf8(current));

  // A second archive in a row: one archive file, no snapshot file.
  ASSERT_EQ(archive("ws_1").value, "null");
  EXPECT_EQ(readBytes(archived), "v2");
  EXPECT_FALSE(fs::exists(current));

  // Writing the id again removes its archive.
  ASSERT_TRUE(write("ws_1", "v3").ok);
  EXPECT_FALSE(fs::exists(archived));
  EXPECT_EQ(readBytes(current), "v3");

  // Archiving over an older archive replaces it.
  ASSERT_TRUE(archive("ws_1").ok);
  ASSERT_TRUE(write("ws_1", "v4").ok);
  // A stale archive is planted after v4 is written, so the next archive must overwrite it.
  writeBytes(archived, "old");
  ASSERT_TRUE(archive("ws_1").ok);
  EXPECT_EQ(readBytes(archived), "v4");
}

TEST_F(BackupStore, ListsSnapshotsSortedById) {
  // Only regular files named snapshot_ID.json with a non-empty ID are expected in the listing. The
  // archive, the empty id, the .tmp and upper-case .JSON suffixes, notes.txt and the folder are
  // all left out.
  fs::create_directories(log());
  for (const char *name : {"snapshot_b.json", "snapshot_a.json", "archive_snapshot_c.json",
                           "snapshot_.json", "notes.txt", "snapshot_a.b.json", "snapshot_C.json",
                           "snapshot_e.json.tmp", "snapshot_f.JSON"})
    writeBytes(log() / name, "{}");
  fs::create_directories(log() / "snapshot_dir.json");
  // The time set here is 1683331201 seconds after the epoch, which the listing reports in
  // milliseconds as modifiedMs 1683331201000.
  auto when = std::chrono::sys_days{std::chrono::year{2023} / 5 / 6} + std::chrono::seconds{1};
  fs::last_write_time(log() / "snapshot_a.json", std::chrono::file_clock::from_sys(when));

  CommandOutcome out = list();
  ASSERT_TRUE(out.ok) << out.value;
  json entries = json::parse(out.value);
  std::vector<std::string> ids;
  for (const json &e : entries)
    ids.push_back(e["sessionId"]);
  // Sorting is by byte order, so the upper-case C comes before every lower-case id.
  EXPECT_EQ(ids, (std::vector<std::string>{"C", "a", "a.b", "b"}));
  EXPECT_NE(
      out.value.find(
          "{\"sessionId\":\"a\",\"fileName\":\"snapshot_a.json\",\"modifiedMs\":1683331201000}"),
      std::string::npos)
      << out.value;

  // Listed without the id rule, and refused when read back.
  EXPECT_EQ(read("a.b").value, "Некорректный id сессии");
}

TEST_F(BackupStore, ListingCreatesTheFolder) {
  ASSERT_FALSE(fs::exists(data()));
  CommandOutcome out = list();
  ASSERT_TRUE(out.ok) << out.value;
  // An empty listing is the JSON array [], and the call still leaves the log folder created.
  EXPECT_EQ(out.value, "[]");
  EXPECT_TRUE(fs::is_directory(log()));
}

TEST_F(BackupStore, TextThatIsNotUtf8IsRefusedOnRead) {
  fs::create_directories(log());
  // C3 is a lead byte, but 28 is not a continuation byte, so the stored text is invalid UTF-8 and
  // reading it fails with the decoder's message.
  writeBytes(log() / "snapshot_ws_2.json", "{\"a\":\"\xC3\x28\"}");
  EXPECT_EQ(read("ws_2").value, "stream did not contain valid UTF-8");
}

// The snapshot is written beside the old one and renamed over it: when the write fails, the
// previous backup stays whole and no temporary file is left behind.
TEST_F(BackupStore, FailedWriteKeepsThePreviousSnapshot) {
  ASSERT_TRUE(write("ws_3", "previous").ok);
  // After one successful write the log folder holds exactly one entry, so no temporary file is
  // left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(log()), fs::directory_iterator()), 1);

  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(log() / "snapshot_ws_3.json.tmp");
  CommandOutcome out = write("ws_3", "next");
  EXPECT_FALSE(out.ok);
#ifndef _WIN32
  // The failure must report EISDIR, because the temporary path is a directory.
  expectOsError(out, EISDIR, 0);
#endif
  EXPECT_EQ(readBytes(log() / "snapshot_ws_3.json"), "previous");
  EXPECT_EQ(json::parse(read("ws_3").value), "previous");
}

#ifndef _WIN32
// With neither XDG_DATA_HOME nor HOME set, no data folder can be found. With only HOME set, the
// folder falls back to HOME/.local/share. A plain file in the data folder's place makes every
// command fail with ENOTDIR.
TEST_F(BackupStore, FolderErrors) {
  {
    ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    for (const CommandOutcome &out : {write("ws", "{}"), read("ws"), archive("ws"), list()}) {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.value, "Не удалось определить каталог AppData");
    }
    // The id is checked first.
    EXPECT_EQ(write("", "{}").value, "Пустой id сессии");
  }
  {
    ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", utf8(home_.path()));
    ASSERT_TRUE(write("ws", "{}").ok);
    EXPECT_TRUE(fs::exists(home_ / ".local/share/1c-varnel/log/snapshot_ws.json"));
  }
  // A file where the data folder should be.
  writeBytes(home_ / "1c-varnel", "not a folder");
  for (const CommandOutcome &out : {write("ws", "{}"), read("ws"), archive("ws"), list()})
    expectOsError(out, ENOTDIR, 0);
}
#endif

} // namespace
} // namespace varnel::host::testing
