/*
 * Tests save_logcfg_file, which asks the platform's save dialog for a target and writes the given
 * XML there. FakeDialog stands in for HostPlatform::showSaveDialog: it records each request and
 * returns a preset answer. This lets the tests check the start folder, proposed name and filter of
 * the dialog, the JSON result for a cancel, a write and a failed write, and the refusal when the
 * platform offers no dialog.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

using nlohmann::json;

// A save dialog that records what it was asked and answers as told.
struct FakeDialog {
  // A default answer makes the command report a cancel, as the Results test shows.
  SaveDialogAnswer answer;
  std::vector<SaveDialogRequest> requests;

  HostPlatform platform() {
    HostPlatform p;
    // The lambda captures this, so the FakeDialog must outlive each dispatch that uses the
    // platform it returns.
    p.showSaveDialog = [this](const SaveDialogRequest &r) {
      requests.push_back(r);
      return answer;
    };
    return p;
  }
};

CommandOutcome save(FakeDialog &dialog, const std::string &xml, const std::string &defaultDir) {
  // Building the arguments with json escapes the XML and the folder text.
  return dispatchCommand("save_logcfg_file", json{{"xml", xml}, {"defaultDir", defaultDir}}.dump(),
                         dialog.platform());
}

TEST(SaveLogcfgFile, StartFolderOfTheDialog) {
  TempDir dir;
  fs::create_directories(dir / "conf");
  struct Case {
    std::string defaultDir;
    std::string startDir;
  };
  // An existing folder is used as given once trimmed, and a file path yields its folder. A missing
  // folder, empty or blank input, or a relative name gives an empty start folder.
  const Case cases[] = {
      {utf8(dir / "conf"), utf8(dir / "conf")},
      {"  " + utf8(dir / "conf") + "\n", utf8(dir / "conf")},
      {utf8(dir / "conf" / "logcfg.xml"), utf8(dir / "conf")},
      {utf8(dir / "missing" / "logcfg.xml"), ""},
      {"", ""},
      {"   ", ""},
      {"relative-name", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.defaultDir);
    FakeDialog dialog;
    // ok holds here because the default answer is a cancel, which the command reports inside its
    // result.
    ASSERT_TRUE(save(dialog, "<config/>", c.defaultDir).ok);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].startDir, c.startDir);
    EXPECT_EQ(dialog.requests[0].proposedName, "logcfg.xml");
    EXPECT_EQ(dialog.requests[0].filterName, "XML");
    EXPECT_EQ(dialog.requests[0].filterExtension, "xml");
  }
}

TEST(SaveLogcfgFile, Results) {
  TempDir dir;
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<config>Журнал</config>\n";
  fs::path chosen = dir / "logcfg.xml";
  writeBytes(chosen, "older and longer content that is replaced");

  FakeDialog cancelled;
  // The field order is exact: ok, path, error, cancelled.
  EXPECT_EQ(save(cancelled, xml, "").value,
            "{\"ok\":false,\"path\":null,\"error\":null,\"cancelled\":true}");

  FakeDialog written;
  // Writing over a longer existing file must truncate it, so that only the new bytes remain.
  written.answer = {false, utf8(chosen)};
  EXPECT_EQ(save(written, xml, "").value, "{\"ok\":true,\"path\":" + json(utf8(chosen)).dump() +
                                              ",\"error\":null,\"cancelled\":false}");
  EXPECT_EQ(readBytes(chosen), xml); // exact bytes: no mark added, line ends kept

  FakeDialog failing;
  // The target's folder does not exist, so the write fails with ENOENT, or Windows code 3.
  failing.answer = {false, utf8(dir / "missing" / "logcfg.xml")};
  CommandOutcome out = save(failing, xml, "");
  ASSERT_TRUE(out.ok) << "failures come back inside the result";
  json result = json::parse(out.value);
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["path"], nullptr);
  EXPECT_EQ(result["cancelled"], false);
  expectOsError({false, result["error"].get<std::string>()}, ENOENT, 3);
}

TEST(SaveLogcfgFile, NotOfferedWithoutADialog) {
  // An empty HostPlatform has no showSaveDialog, so the command is refused before anything is
  // written.
  CommandOutcome out =
      dispatchCommand("save_logcfg_file", R"({"xml":"x","defaultDir":""})", HostPlatform{});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "Команда save_logcfg_file недоступна: здесь нет диалога сохранения файла");
}

} // namespace
} // namespace varnel::host::testing
