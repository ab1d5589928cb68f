// varnel-cli invoke: the result on standard output, the error text on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

// exitCode is -1 when the process did not exit normally. out and err hold the captured standard
// output and standard error.
struct CliRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Wraps s in single quotes for the shell. Each embedded quote becomes '\'' (close the quote, add
// an escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Builds one shell command that sets XDG_DATA_HOME for the child only, runs the CLI's invoke with
// every argument quoted, and sends standard output and error to files in tmp.
CliRun invoke(const TempDir &tmp, const std::vector<std::string> &args, const std::string &xdg) {
  std::string command = "XDG_DATA_HOME=" + quoted(xdg) + " " + quoted(VARNEL_CLI_PATH) + " invoke";
  for (const std::string &a : args)
    command += " " + quoted(a);
  command += " >" + quoted(utf8(tmp / "out")) + " 2>" + quoted(utf8(tmp / "err"));
  // std::system returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(tmp / "out"),
          readBytes(tmp / "err")};
}

TEST(InvokeCli, PrintsTheResultOrTheErrorText) {
  TempDir tmp;
  // журнал is six Cyrillic letters of two UTF-8 bytes each, 12 bytes in all. Offset 2 skips the
  // first letter, giving урнал and new_offset 12.
  writeBytes(tmp / "journal" / "rphost_1" / "24010203.log", "журнал");
  std::string data = utf8(tmp / "data");
  std::string journal = utf8(tmp / "journal");
  std::string file = utf8(tmp / "journal" / "rphost_1" / "24010203.log");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  };
  // The session id is given with spaces and read back as ws_q. list_log_files trims its dir too,
  // as its error text shows.
  const Case cases[] = {
      {{"read_file_from_offset", R"({"path":)" + nlohmann::json(file).dump() + R"(,"offset":2})"},
       0,
       "{\"content\":\"урнал\",\"new_offset\":12}\n",
       ""},
      {{"write_workspace_backup", R"({"sessionId":" ws_q ","json":"{\"a\":1}"})"}, 0, "null\n", ""},
      {{"list_workspace_backups", "{}"}, 0, "", ""}, // checked below: one entry
      {{"list_workspace_backups"}, 0, "", ""},
      {{"read_workspace_backup", R"({"sessionId":"ws_q"})"}, 0, "\"{\\\"a\\\":1}\"\n", ""},
      {{"read_workspace_backup", R"({"sessionId":"ws.q"})"}, 1, "", "Некорректный id сессии\n"},
      {{"read_workspace_backup", R"({"sessionId":"nope"})"},
       1,
       "",
       "Бэкап не найден: " + data + "/1c-varnel/log/snapshot_nope.json\n"},
      {{"list_log_files", R"({"dir":"  /no/such/folder "})"},
       1,
       "",
       "Каталог не найден: /no/such/folder\n"},
      {{"nope", "{}"}, 1, "", "Неизвестная команда: nope\n"},
      {{"list_log_files", "{}"}, 1, "", "Отсутствует аргумент dir\n"},
      {{"save_logcfg_file", R"({"xml":"<x/>","defaultDir":""})"},
       1,
       "",
       "Команда save_logcfg_file недоступна: здесь нет диалога сохранения файла\n"},
      {{}, 2, "", "usage: varnel-cli invoke NAME [JSON]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    CliRun r = invoke(tmp, c.args, data);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    // The listing carries a modification time, so it is checked by content instead: one entry for
    // ws_q, ending with the closing bracket and one newline.
    if (c.args.size() && c.args[0] == "list_workspace_backups") {
      auto list = nlohmann::json::parse(r.out);
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0]["sessionId"], "ws_q");
      EXPECT_TRUE(r.out.ends_with("}]\n"));
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }

  CliRun listed =
      invoke(tmp, {"list_log_files", R"({"dir":)" + nlohmann::json(journal).dump() + "}"}, data);
  EXPECT_EQ(listed.exitCode, 0);
  // The result must be printed as one line, so its only newline is the last character.
  EXPECT_EQ(listed.out.find('\n'), listed.out.size() - 1) << "one line";
  EXPECT_EQ(nlohmann::json::parse(listed.out)[0]["relative_path"], "rphost_1/24010203.log");
}

} // namespace
} // namespace varnel::host::testing
