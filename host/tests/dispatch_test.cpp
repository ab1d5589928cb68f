/*
 * Tests dispatchCommand's own checks on the command name and its JSON arguments, apart from what
 * each command then does. Refused calls must leave no data folder behind and must never open the
 * save dialog. Accepted calls show that empty argument text, surrounding spaces and extra keys are
 * all allowed. Each test runs under a temporary XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

// Refusals of the dispatch itself: nothing runs, so no folder or file is touched.
TEST(Dispatch, RefusesUnknownNamesAndBadArguments) {
  TempDir home;
  // XDG_DATA_HOME points into a temporary home, so the final check can see whether any data folder
  // appeared.
  ScopedEnv xdg("XDG_DATA_HOME", utf8(home.path()));
  // 18446744073709551615 is 2^64 − 1, the largest unsigned 64-bit value, so offset must fit in a
  // uint64.
  const std::string offsetText = "Аргумент offset должен быть целым числом от 0 до "
                                 "18446744073709551615";
  struct Case {
    std::string name;
    std::string args;
    std::string text;
  };
  // Names are matched exactly, with no case folding and no camelCase form. Args that are not a
  // JSON object, including truncated JSON, give one text. Keys are case-sensitive, and null counts
  // as present but of the wrong type. Offset is refused when negative, fractional, written with an
  // exponent, one past the maximum, a string or null.
  const Case cases[] = {
      {"nope", "{}", "Неизвестная команда: nope"},
      {"", "{}", "Неизвестная команда: "},
      {"List_log_files", "{}", "Неизвестная команда: List_log_files"},
      {"listLogFiles", "{}", "Неизвестная команда: listLogFiles"},
      {"list_log_files", "[]", "Аргументы команды list_log_files должны быть объектом JSON"},
      {"list_log_files", "{\"dir\":", "Аргументы команды list_log_files должны быть объектом JSON"},
      {"list_log_files", "\"x\"", "Аргументы команды list_log_files должны быть объектом JSON"},
      {"list_log_files", "{}", "Отсутствует аргумент dir"},
      {"list_log_files", "{\"Dir\":\"/\"}", "Отсутствует аргумент dir"},
      {"list_log_files", "{\"dir\":null}", "Аргумент dir должен быть строкой"},
      {"list_log_files", "{\"dir\":5}", "Аргумент dir должен быть строкой"},
      {"read_file_from_offset", "{\"offset\":0}", "Отсутствует аргумент path"},
      {"read_file_from_offset", "{\"path\":\"/x\"}", "Отсутствует аргумент offset"},
      {"read_file_from_offset", "{\"path\":[],\"offset\":0}", "Аргумент path должен быть строкой"},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":-1}", offsetText},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":1.5}", offsetText},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":1e3}", offsetText},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":18446744073709551616}", offsetText},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":\"5\"}", offsetText},
      {"read_file_from_offset", "{\"path\":\"/x\",\"offset\":null}", offsetText},
      {"write_workspace_backup", "{\"json\":\"{}\"}", "Отсутствует аргумент sessionId"},
      {"write_workspace_backup", "{\"sessionId\":\"ws\"}", "Отсутствует аргумент json"},
      {"write_workspace_backup", "{\"sessionId\":\"ws\",\"json\":{}}",
       "Аргумент json должен быть строкой"},
      {"write_workspace_backup", "{\"session_id\":\"ws\",\"json\":\"{}\"}",
       "Отсутствует аргумент sessionId"},
      {"read_workspace_backup", "{\"sessionId\":1}", "Аргумент sessionId должен быть строкой"},
      {"archive_workspace_backup", "{}", "Отсутствует аргумент sessionId"},
      {"list_workspace_backups", "5",
       "Аргументы команды list_workspace_backups должны быть объектом JSON"},
  };
  // withDialog fails the test if its save dialog is ever called, which shows that save_logcfg_file
  // checks its arguments before opening any dialog.
  HostPlatform withDialog;
  withDialog.showSaveDialog = [](const SaveDialogRequest &) -> SaveDialogAnswer {
    ADD_FAILURE() << "the dialog must not open";
    return {};
  };
  const Case dialogCases[] = {
      {"save_logcfg_file", "{\"defaultDir\":\"\"}", "Отсутствует аргумент xml"},
      {"save_logcfg_file", "{\"xml\":\"x\"}", "Отсутствует аргумент defaultDir"},
      {"save_logcfg_file", "{\"xml\":\"x\",\"defaultDir\":false}",
       "Аргумент defaultDir должен быть строкой"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    CommandOutcome out = dispatchCommand(c.name, c.args, HostPlatform{});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, c.text);
  }
  for (const Case &c : dialogCases) {
    SCOPED_TRACE(c.args);
    CommandOutcome out = dispatchCommand(c.name, c.args, withDialog);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, c.text);
  }
  // No refused call may have created the 1c-varnel data folder under the temporary home.
  EXPECT_FALSE(fs::exists(home / "1c-varnel"));
}

TEST(Dispatch, AcceptsWhatTheCommandsTake) {
  TempDir home;
  ScopedEnv xdg("XDG_DATA_HOME", utf8(home.path()));
  // The check runs after XDG_DATA_HOME is set, so it is made against the temporary home.
  if (!disposableDataFolder())
    GTEST_SKIP() << "needs a disposable Local AppData folder";
  // a.log holds three bytes, so reading from offset 1 returns bc with new_offset 3, the file's
  // size.
  writeBytes(home / "j" / "a.log", "abc");
  std::string file = utf8(home / "j" / "a.log");
  struct Case {
    std::string name;
    std::string args;
    std::string result;
  };
  // The maximum offset passes the dispatch's range check, and argument key order does not matter.
  // An empty expected result sends a case to the failure branch below.
  const Case cases[] = {
      // No arguments may be given as nothing at all; unknown extra keys are ignored.
      {"list_workspace_backups", "", "[]"},
      {"list_workspace_backups", " {} ", "[]"},
      {"list_workspace_backups", "{\"extra\":1}", "[]"},
      {"read_file_from_offset", "{\"path\":" + nlohmann::json(file).dump() + ",\"offset\":1}",
       "{\"content\":\"bc\",\"new_offset\":3}"},
      {"read_file_from_offset",
       "{\"offset\":18446744073709551615,\"path\":" + nlohmann::json(file).dump() + "}", ""},
      {"write_workspace_backup", "{\"sessionId\":\"ws_x\",\"json\":\"{}\",\"more\":true}", "null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    CommandOutcome out = dispatchCommand(c.name, c.args, HostPlatform{});
    if (c.result.empty()) {
      // Accepted by the dispatch; the system refuses the position.
      EXPECT_FALSE(out.ok);
      // The system error is checked by its " (os error " opening and its closing parenthesis.
      EXPECT_TRUE(out.value.ends_with(")")) << out.value;
      EXPECT_NE(out.value.find(" (os error "), std::string::npos) << out.value;
    } else {
      EXPECT_TRUE(out.ok) << out.value;
      EXPECT_EQ(out.value, c.result);
    }
  }
}

} // namespace
} // namespace varnel::host::testing
