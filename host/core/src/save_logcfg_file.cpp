/*
 * Opens the host's save dialog in a folder taken from defaultDir, writes the XML to the chosen
 * file and reports the result as JSON with ok, path, error and cancelled. Cancelling and write
 * errors are still successful outcomes; only the ok field tells them apart.
 */
#include "command_set.h"
#include "json_out.h"
#include "platform.h"
#include "text.h"

namespace varnel::host::commands {
namespace fs = std::filesystem;

CommandOutcome saveLogcfgFile(std::string_view xml, std::string_view defaultDir,
                              const HostPlatform &platform) {
  SaveDialogRequest request;
  request.proposedName = "logcfg.xml";
  request.filterName = "XML";
  request.filterExtension = "xml";
  std::string_view dir = text::trimWhiteSpace(defaultDir);
  // The start folder is defaultDir when it is a folder, otherwise its parent when that exists, as
  // for a proposed file path; if neither exists the dialog chooses.
  if (!dir.empty()) {
    std::error_code ec;
    fs::path p = platform::pathFromUtf8(dir);
    if (fs::is_directory(p, ec))
      request.startDir = std::string(dir);
    else if (!p.parent_path().empty() && fs::is_directory(p.parent_path(), ec))
      request.startDir = platform::pathToUtf8(p.parent_path());
  }

  SaveDialogAnswer answer = platform.showSaveDialog(request);
  Json result;
  // An empty answer path is treated the same as a cancel.
  if (answer.cancelled || answer.path.empty()) {
    result["ok"] = false;
    result["path"] = nullptr;
    result["error"] = nullptr;
    result["cancelled"] = true;
    return okJson(result);
  }
  // The file is written without waiting for the device to flush it.
  if (auto ec = platform::writeWholeFile(platform::pathFromUtf8(answer.path), xml, false)) {
    result["ok"] = false;
    result["path"] = nullptr;
    result["error"] = platform::osErrorText(ec);
    result["cancelled"] = false;
    return okJson(result);
  }
  result["ok"] = true;
  result["path"] = answer.path;
  result["error"] = nullptr;
  result["cancelled"] = false;
  return okJson(result);
}

} // namespace varnel::host::commands
