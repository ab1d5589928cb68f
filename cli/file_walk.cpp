/*
 * Turns command-line paths into a list of journal files. A plain argument is taken as it stands,
 * and a folder is walked recursively for .log names whose finds are then sorted. Errors from stat,
 * opendir or a dangling link are collected as "<path>: <reason>" strings while the walk goes on,
 * so one unreadable entry does not stop the rest. Each file carries the path to open and a display
 * path that begins with the folder's own last component.
 */
#include "file_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace varnel::cli {
namespace {

std::string reason(const std::string &path, int err) {
  return path + ": " + std::strerror(err);
}

// Appends the .log files below `dir` (relative to the walk root as `prefix`) to `out`.
void walkFolder(const std::string &dir, const std::string &prefix,
                std::vector<std::pair<std::string, std::string>> &out,
                std::vector<std::string> &errors) {
  // When the folder cannot be opened, it is recorded as an error and the walk of its siblings goes
  // on.
  DIR *handle = ::opendir(dir.c_str());
  if (!handle) {
    errors.push_back(reason(dir, errno));
    return;
  }
  // Names are gathered and the handle is closed before any recursion, so open directory handles do
  // not pile up with the depth of the tree.
  std::vector<std::string> names;
  while (struct dirent *entry = ::readdir(handle)) {
    const char *name = entry->d_name;
    if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
      continue;
    names.emplace_back(name);
  }
  ::closedir(handle);
  for (const std::string &name : names) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a link to a folder shows up as a link here and never reaches
    // the S_ISDIR branch.
    if (::lstat(path.c_str(), &st) != 0) {
      errors.push_back(reason(path, errno));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walkFolder(path, prefix + name + "/", out, errors);
      continue;
    }
    if (!hasLogExtension(name))
      continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is read when it leads to a regular file; a link to a folder is never entered.
      if (::stat(path.c_str(), &st) != 0) {
        errors.push_back(reason(path, errno));
        continue;
      }
    }
    // After the stat of a link, a target that is a folder or any other non-regular file is dropped
    // silently; a dangling link has already produced an error above.
    if (S_ISREG(st.st_mode))
      out.emplace_back(prefix + name, path);
  }
}

std::string lastComponent(const std::string &path) {
  std::string trimmed = path;
  // Trailing slashes are removed but a lone "/" stays, so "logs/j/" gives "j".
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

bool hasLogExtension(const std::string &name) {
  if (name.size() < 4)
    return false;
  // OR with 0x20 lowers ASCII capitals, so "A.LOG" and "a.Log" both pass; a name of exactly ".log"
  // passes too.
  const char *ext = name.c_str() + name.size() - 4;
  return ext[0] == '.' && (ext[1] | 0x20) == 'l' && (ext[2] | 0x20) == 'o' &&
         (ext[3] | 0x20) == 'g';
}

WalkResult collectJournalFiles(const std::vector<std::string> &paths) {
  WalkResult result;
  for (const std::string &path : paths) {
    struct stat st {};
    // stat follows links, so a symlinked folder named as an argument is walked, unlike a linked
    // folder met inside a walk.
    if (::stat(path.c_str(), &st) != 0) {
      result.errors.push_back(reason(path, errno));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      result.files.push_back({path, lastComponent(path)});
      continue;
    }
    std::vector<std::pair<std::string, std::string>> found; // relative path below, path
    walkFolder(path, "", found, result.errors);
    // Pairs compare by relative path first, which gives byte order of the path below the folder.
    std::sort(found.begin(), found.end());
    const std::string root = lastComponent(path);
    // Example: the argument "/data/j/" with a find "rphost_1/25011510.log" gives the relativePath
    // "j/rphost_1/25011510.log".
    for (auto &[relative, filePath] : found)
      result.files.push_back({std::move(filePath), root + "/" + relative});
  }
  return result;
}

} // namespace varnel::cli
