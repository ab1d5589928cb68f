#pragma once
// The journal files named on the command line: a file as given, a folder as all its .log files
// below it (any depth, extension in any letter case), sorted by relative path.

#include <string>
#include <vector>

namespace varnel::cli {

struct JournalFile {
  std::string path;         // as opened
  std::string relativePath; // the folder's own name, then the path below it, '/'-separated
};

struct WalkResult {
  std::vector<JournalFile> files;
  std::vector<std::string> errors; // "<path>: <reason>", one per unreadable path
};

// Files of every argument in argument order; a folder's files in byte order of the path below
// the folder. Symlinked folders are not entered, so link cycles cannot loop; symlinked files are
// read. A folder without .log files contributes nothing and is not an error.
WalkResult collectJournalFiles(const std::vector<std::string> &paths);

bool hasLogExtension(const std::string &name);

} // namespace varnel::cli
