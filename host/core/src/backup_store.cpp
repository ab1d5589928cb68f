/*
 * Keeps one JSON snapshot per session id in the "log" folder under the program data folder, and
 * offers writing, reading, listing and archiving it as commands returning CommandOutcome. Each
 * command that names a session goes through backupTarget, which validates the id before creating
 * the folder, then builds "snapshot_<id>.json" or "archive_snapshot_<id>.json" from it. Archiving
 * renames the snapshot to its archive name, replacing any older archive, and the next write for
 * that id deletes that archive. Listing reports only snapshot files, sorted by id, with their
 * modification times. Failures come back as error text in the outcome.
 */
#include <algorithm>
#include <variant>
#include <vector>

#include "command_set.h"
#include "json_out.h"
#include "platform.h"
#include "text.h"
#include "varnel/host/data_folder.h"

namespace varnel::host::commands {
namespace fs = std::filesystem;
namespace {

struct IdError {
  std::string text;
};

// Trims white space, then allows only ASCII letters, digits, hyphen and underscore, so the id
// cannot add a separator or dot to a file name; e.g. " ab_1 " gives "ab_1" and "a/b" is refused.
std::variant<std::string, IdError> validateId(std::string_view raw) {
  std::string_view id = text::trimWhiteSpace(raw);
  if (id.empty())
    return IdError{"Пустой id сессии"};
  for (char c : id) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
    if (!allowed)
      return IdError{"Некорректный id сессии"};
  }
  return std::string(id);
}

// The backup folder, created with its parents; or the error text.
std::variant<fs::path, IdError> backupFolder() {
  auto data = dataFolder();
  if (!data)
    return IdError{"Не удалось определить каталог AppData"};
  std::error_code ec;
  // Each step reports its own OS error; create_directories also makes missing parents and is no
  // error when the folder already exists.
  fs::create_directories(*data, ec);
  if (ec)
    return IdError{platform::osErrorText(ec)};
  fs::path log = *data / "log";
  fs::create_directories(log, ec);
  if (ec)
    return IdError{platform::osErrorText(ec)};
  return log;
}

// The checked id and the backup folder of a command that names one analysis; the id is checked
// first, so a bad id is refused before any folder is created.
struct BackupTarget {
  fs::path folder;
  std::string id;
};

std::variant<BackupTarget, IdError> backupTarget(std::string_view sessionId) {
  auto id = validateId(sessionId);
  if (auto *e = std::get_if<IdError>(&id))
    return *e;
  auto folder = backupFolder();
  if (auto *e = std::get_if<IdError>(&folder))
    return *e;
  return BackupTarget{std::move(std::get<fs::path>(folder)), std::move(std::get<std::string>(id))};
}

// The error_code overload turns a missing path or a failed status check into false instead of an
// exception.
bool isRegularFile(const fs::path &p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

fs::path snapshotFile(const fs::path &folder, const std::string &id) {
  return folder / ("snapshot_" + id + ".json");
}
fs::path archiveFile(const fs::path &folder, const std::string &id) {
  return folder / ("archive_snapshot_" + id + ".json");
}

} // namespace

CommandOutcome writeWorkspaceBackup(std::string_view sessionId, std::string_view json) {
  auto resolved = backupTarget(sessionId);
  if (auto *e = std::get_if<IdError>(&resolved))
    return fail(e->text);
  const fs::path &dir = std::get<BackupTarget>(resolved).folder;
  const std::string &name = std::get<BackupTarget>(resolved).id;

  fs::path archived = archiveFile(dir, name);
  // A new write drops this id's archived snapshot; a failed removal is ignored and the write goes
  // on.
  if (isRegularFile(archived)) {
    std::error_code ignored;
    fs::remove(archived, ignored);
  }

  // Written beside the snapshot and renamed over it, so that a crash mid-write leaves the
  // previous snapshot whole. The temporary name is never listed (it does not end in .json).
  fs::path target = snapshotFile(dir, name);
  fs::path temporary = target;
  temporary += ".tmp";
  std::error_code ec = platform::writeWholeFile(temporary, json, true);
  if (!ec)
    ec = platform::replaceFile(temporary, target);
  // If either step fails, the temporary is removed, its own error ignored, and the first error is
  // returned.
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fail(platform::osErrorText(ec));
  }
  // Success carries JSON null.
  return okJson(nullptr);
}

CommandOutcome readWorkspaceBackup(std::string_view sessionId) {
  auto resolved = backupTarget(sessionId);
  if (auto *e = std::get_if<IdError>(&resolved))
    return fail(e->text);
  fs::path file =
      snapshotFile(std::get<BackupTarget>(resolved).folder, std::get<BackupTarget>(resolved).id);
  // A missing snapshot is an error naming the path in UTF-8.
  if (!isRegularFile(file))
    return fail("Бэкап не найден: " + platform::pathToUtf8(file));
  std::string content;
  if (auto ec = platform::readWholeFile(file, content))
    return fail(platform::osErrorText(ec));
  // The file is returned only if its bytes are valid UTF-8.
  if (!text::isValidUtf8(content))
    return fail("stream did not contain valid UTF-8");
  return okJson(content);
}

CommandOutcome listWorkspaceBackups() {
  auto folder = backupFolder();
  if (auto *e = std::get_if<IdError>(&folder))
    return fail(e->text);

  struct Entry {
    std::string id;
    std::string fileName;
    uint64_t modifiedMs;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  // Error-code overloads throughout, so an unreadable folder or entry becomes error text.
  fs::directory_iterator it(std::get<fs::path>(folder), ec);
  if (ec)
    return fail(platform::osErrorText(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      return fail(platform::osErrorText(ec));
    std::error_code statusError;
    // An entry whose status cannot be read counts as not a regular file and is skipped.
    if (!fs::is_regular_file(it->status(statusError)))
      continue;
    // Names that cannot be turned into UTF-8 are skipped, as are archives and anything not shaped
    // "snapshot_<id>.json".
    auto name = platform::pathToUtf8Strict(it->path().filename());
    if (!name || name->size() < 9 || name->starts_with("archive_") ||
        !name->starts_with("snapshot_") || !name->ends_with(".json"))
      continue;
    // Strips the 9-character prefix and the 5-character ".json"; e.g. "snapshot_abc.json" gives
    // "abc". A name with both is at least 14 characters, so the length never underflows, and
    // "snapshot_.json" gives an empty id, skipped next.
    std::string id = name->substr(9, name->size() - 9 - 5);
    if (id.empty())
      continue;
    uint64_t size = 0, modifiedMs = 0;
    // A metadata failure on one file fails the whole listing.
    if (auto err = platform::fileMetadata(it->path(), size, modifiedMs))
      return fail(platform::osErrorText(err));
    entries.push_back({std::move(id), *name, modifiedMs});
  }
  // Sorted by id, so the order does not depend on how the directory is read.
  std::sort(entries.begin(), entries.end(),
            [](const Entry &a, const Entry &b) { return a.id < b.id; });

  // An array of objects with sessionId, fileName and modifiedMs; an empty folder gives an empty
  // array.
  Json result = Json::array();
  for (const Entry &e : entries) {
    Json j;
    j["sessionId"] = e.id;
    j["fileName"] = e.fileName;
    j["modifiedMs"] = e.modifiedMs;
    result.push_back(std::move(j));
  }
  return okJson(result);
}

CommandOutcome archiveWorkspaceBackup(std::string_view sessionId) {
  auto resolved = backupTarget(sessionId);
  if (auto *e = std::get_if<IdError>(&resolved))
    return fail(e->text);
  const fs::path &dir = std::get<BackupTarget>(resolved).folder;
  const std::string &name = std::get<BackupTarget>(resolved).id;

  fs::path current = snapshotFile(dir, name);
  // No snapshot means nothing to archive, which still counts as success.
  if (!isRegularFile(current))
    return okJson(nullptr);
  fs::path archived = archiveFile(dir, name);
  if (isRegularFile(archived)) {
    std::error_code ec;
    // remove returns false without an error when the file is already gone; only a real error stops
    // the archive.
    if (!fs::remove(archived, ec) && ec)
      return fail(platform::osErrorText(ec));
  }
  // The snapshot takes the archive name, so afterwards the id has no current snapshot.
  if (auto ec = platform::replaceFile(current, archived))
    return fail(platform::osErrorText(ec));
  return okJson(nullptr);
}

} // namespace varnel::host::commands
