/*
 * Lists the journal files under a folder as a JSON array. The walk includes files with a .log
 * extension found directly in the root, and it enters only those root subfolders whose names start
 * with a server process prefix; below them it enters every folder. For each file it records the
 * size and modification time. Results are sorted by their relative path written with forward
 * slashes. Any error during the walk stops the whole listing and returns the system's error text.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "command_set.h"
#include "json_out.h"
#include "platform.h"
#include "text.h"

namespace varnel::host::commands {
namespace fs = std::filesystem;
namespace {

// path is the full path, relative is the path from the listed root, and both sort keys and output
// are derived from them.
struct Found {
  fs::path path;
  fs::path relative;
  uint64_t size = 0;
  uint64_t modifiedMs = 0;
};

// For example "app.LOG" passes, ".log" fails because its only dot is at the front, and "a.logx"
// fails on length.
bool hasLogExtension(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return false; // no dot, or the name begins with its only dot: no extension
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 3)
    return false;
  // Only ASCII letters are lowered, which is enough to compare against the letters "log".
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(ext[0]) == 'l' && lower(ext[1]) == 'o' && lower(ext[2]) == 'g';
}

// First-level folders the server writes: one per process kind and number.
bool isProcessFolder(const std::string &name) {
  static constexpr std::array<std::string_view, 5> kPrefixes = {"rphost", "wphost", "rmngr",
                                                                "crserver", "1cv8"};
  std::string lower = name;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  // The test is a prefix match on the lowered name, so a numbered folder such as "rphost_1560" is
  // accepted.
  return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                     [&](std::string_view p) { return lower.starts_with(p); });
}

// Collects the journal files of one folder; a link to a folder is not entered, so a link
// cycle cannot keep the walk going.
std::error_code walk(const fs::path &dir, const fs::path &relative, bool isRoot,
                     std::vector<Found> &out) {
  std::error_code ec;
  // The error-code overloads keep the filesystem calls from throwing; each failure is returned to
  // the caller instead.
  fs::directory_iterator it(dir, ec);
  if (ec)
    return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // This catches failures from increment(ec) as well as from the first iteration.
    if (ec)
      return ec;
    const fs::directory_entry &entry = *it;
    // symlink_status describes the entry itself, so a link can be told apart from what it points
    // to.
    fs::file_status own = entry.symlink_status(ec);
    if (ec)
      return ec;
    fs::file_type type = own.type();
    if (type == fs::file_type::symlink) {
      fs::file_status target = entry.status(ec);
      // A broken link reports not_found with an error code; that case is tolerated and the link is
      // skipped, while any other failure stops the walk.
      if (ec && target.type() != fs::file_type::not_found)
        return ec;
      ec.clear();
      // A link to a file counts as the file; links to folders and broken links are skipped.
      type = target.type() == fs::file_type::regular ? fs::file_type::regular : fs::file_type::none;
    }
    std::string name = platform::pathToUtf8(entry.path().filename());
    if (type == fs::file_type::regular) {
      if (!hasLogExtension(name))
        continue;
      Found f{entry.path(), relative / entry.path().filename()};
      // The metadata call follows links, so a link to a file reports the target's size and time.
      if (auto err = platform::fileMetadata(entry.path(), f.size, f.modifiedMs))
        return err;
      out.push_back(std::move(f));
    } else if (type == fs::file_type::directory) {
      // Process-name filtering applies only at the root; deeper folders are entered whatever their
      // names.
      if (isRoot && !isProcessFolder(name))
        continue;
      if (auto err = walk(entry.path(), relative / entry.path().filename(), false, out))
        return err;
    }
  }
  return {};
}

} // namespace

CommandOutcome listLogFiles(std::string_view dir) {
  std::string_view trimmed = text::trimWhiteSpace(dir);
  fs::path root = platform::pathFromUtf8(trimmed);
  std::error_code ec;
  // An empty or all-whitespace argument is refused here rather than being turned into an empty
  // path.
  if (trimmed.empty() || !fs::is_directory(root, ec))
    return fail("Каталог не найден: " + std::string(trimmed));

  std::vector<Found> found;
  if (auto err = walk(root, fs::path(), true, found))
    return fail(platform::osErrorText(err));

  // Each entry points into found, which must not be resized while keyed is in use.
  struct Keyed {
    std::string relative;
    const Found *file;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(found.size());
  for (const Found &f : found) {
    std::string rel = platform::pathToUtf8(f.relative);
    // Turning backslashes into forward slashes gives one separator for sorting and output; on
    // POSIX a backslash inside a file name is replaced too.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    keyed.push_back({std::move(rel), &f});
  }
  // The strings compare byte by byte, and the stable sort keeps walk order for equal keys.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed &a, const Keyed &b) { return a.relative < b.relative; });

  Json result = Json::array();
  for (const Keyed &k : keyed) {
    Json e;
    e["path"] = platform::pathToUtf8(k.file->path);
    // name is empty when the file name is not valid Unicode, while path above is given with
    // replacement characters.
    e["name"] = platform::pathToUtf8Strict(k.file->path.filename()).value_or("");
    e["relative_path"] = k.relative;
    e["size"] = k.file->size;
    e["modified_ms"] = k.file->modifiedMs;
    result.push_back(std::move(e));
  }
  return okJson(result);
}

} // namespace varnel::host::commands
