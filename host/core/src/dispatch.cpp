/*
 * Checks a command name and its JSON argument text, then routes the call to one of the seven
 * commands. The steps run in a fixed order: the name is checked against the known set, then
 * save_logcfg_file is checked against the platform, then the arguments are parsed, then each
 * command's own arguments are pulled out. Each problem becomes a failed outcome with a refusal
 * text rather than an exception. Keys the command does not use are ignored.
 */
#include <array>
#include <limits>

#include "command_set.h"
#include "json_out.h"

namespace varnel::host {
namespace {

// This table only decides whether a name is known; the routing below compares names itself, so a
// new command needs an entry here and a branch there.
constexpr std::array<std::string_view, 7> kCommandNames = {
    "list_log_files",          "read_file_from_offset", "save_logcfg_file",
    "write_workspace_backup",  "read_workspace_backup", "list_workspace_backups",
    "archive_workspace_backup"};

// Looks up a string argument; sets the refusal text when it is missing or not a string.
const std::string *stringArg(const Json &args, const char *key, std::string &refusal) {
  auto it = args.find(key);
  if (it == args.end()) {
    refusal = std::string("Отсутствует аргумент ") + key;
    return nullptr;
  }
  if (!it->is_string()) {
    refusal = std::string("Аргумент ") + key + " должен быть строкой";
    return nullptr;
  }
  // The pointer points into args and is valid only while that object lives.
  return it->get_ptr<const std::string *>();
}

// A JSON number holding a non-negative integer up to 2^64-1.
bool offsetArg(const Json &args, uint64_t &offset, std::string &refusal) {
  auto it = args.find("offset");
  if (it == args.end()) {
    refusal = "Отсутствует аргумент offset";
    return false;
  }
  // Negative numbers, fractions, strings and integers too large for 64 bits (which the parser
  // stores as floating point) all fail this test.
  if (!it->is_number_unsigned()) {
    refusal = "Аргумент offset должен быть целым числом от 0 до " +
              std::to_string(std::numeric_limits<uint64_t>::max());
    return false;
  }
  offset = it->get<uint64_t>();
  return true;
}

} // namespace

CommandOutcome dispatchCommand(std::string_view name, std::string_view argsJson,
                               const HostPlatform &platform) {
  bool known = false;
  for (std::string_view n : kCommandNames)
    known = known || n == name;
  if (!known)
    return fail("Неизвестная команда: " + std::string(name));
  // This check runs before the arguments are parsed, so a platform without a save dialog refuses
  // the command even when its arguments are bad.
  if (name == "save_logcfg_file" && !platform.showSaveDialog)
    return fail("Команда save_logcfg_file недоступна: здесь нет диалога сохранения файла");

  Json args = Json::object();
  // Empty or whitespace-only argument text counts as an empty object.
  if (argsJson.find_first_not_of(" \t\r\n") != std::string_view::npos)
    args = Json::parse(argsJson, nullptr, false);
  if (args.is_discarded() || !args.is_object())
    return fail("Аргументы команды " + std::string(name) + " должны быть объектом JSON");

  std::string refusal;
  if (name == "list_log_files") {
    const std::string *dir = stringArg(args, "dir", refusal);
    return dir ? commands::listLogFiles(*dir) : fail(refusal);
  }
  if (name == "read_file_from_offset") {
    const std::string *path = stringArg(args, "path", refusal);
    uint64_t offset = 0;
    if (!path || !offsetArg(args, offset, refusal))
      return fail(refusal);
    return commands::readFileFromOffset(*path, offset);
  }
  if (name == "save_logcfg_file") {
    const std::string *xml = stringArg(args, "xml", refusal);
    // defaultDir is looked up only when xml was found, so the refusal names the first missing
    // argument.
    const std::string *defaultDir = xml ? stringArg(args, "defaultDir", refusal) : nullptr;
    if (!defaultDir)
      return fail(refusal);
    return commands::saveLogcfgFile(*xml, *defaultDir, platform);
  }
  if (name == "list_workspace_backups")
    return commands::listWorkspaceBackups();

  // Each of the three commands still left needs sessionId; the known-name check lets the last line
  // fall through to archiving.
  const std::string *sessionId = stringArg(args, "sessionId", refusal);
  if (!sessionId)
    return fail(refusal);
  if (name == "write_workspace_backup") {
    const std::string *json = stringArg(args, "json", refusal);
    return json ? commands::writeWorkspaceBackup(*sessionId, *json) : fail(refusal);
  }
  if (name == "read_workspace_backup")
    return commands::readWorkspaceBackup(*sessionId);
  return commands::archiveWorkspaceBackup(*sessionId);
}

} // namespace varnel::host
