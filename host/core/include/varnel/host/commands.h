#pragma once
// The native command set, dispatched by name with a JSON object of arguments.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::host {

struct CommandOutcome {
  bool ok = false;
  std::string value; // ok: the JSON result text (compact, one line); else: the error text
};

// What only a shell with a window can do.
struct SaveDialogRequest {
  std::string proposedName;    // "logcfg.xml"
  std::string startDir;        // may be empty
  std::string filterName;      // "XML"
  std::string filterExtension; // "xml"
};
struct SaveDialogAnswer {
  bool cancelled = true;
  std::string path; // UTF-8
};

struct HostPlatform {
  // Empty when the shell has no save dialog (serve mode, cli): the command is then not offered.
  std::function<SaveDialogAnswer(const SaveDialogRequest &)> showSaveDialog;
};

// Refuses an unknown name or missing/mistyped arguments before anything runs.
CommandOutcome dispatchCommand(std::string_view name, std::string_view argsJson,
                               const HostPlatform &platform);

} // namespace varnel::host
