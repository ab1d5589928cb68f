#pragma once
// Temporary folders, files and environment for the host tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "varnel/host/commands.h"
#include "varnel/host/data_folder.h"

namespace varnel::host::testing {

namespace fs = std::filesystem;

class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("varnel-host-test-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const fs::path &path() const { return path_; }
  fs::path operator/(const fs::path &rel) const { return path_ / rel; }

private:
  fs::path path_;
};

inline void writeBytes(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// UTF-8 text of a path, for building JSON arguments.
inline std::string utf8(const fs::path &p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

inline void setEnv(const char *name, const std::optional<std::string> &value) {
#ifdef _WIN32
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
#endif
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
  ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name))
      old_ = old;
    setEnv(name, value);
  }
  ~ScopedEnv() { setEnv(name_, old_); }

private:
  const char *name_;
  std::optional<std::string> old_;
};

// Tests that write backups use a data folder of their own: XDG_DATA_HOME elsewhere, while on
// Windows the Local AppData known folder cannot be redirected, so there they run only in a
// disposable profile (the wine prefix of the build tree), which the test runner marks. The
// folder is emptied first.
inline bool disposableDataFolder() {
#ifdef _WIN32
  if (!std::getenv("VARNEL_TEST_DISPOSABLE_APPDATA"))
    return false;
  auto data = dataFolder();
  if (!data)
    return false;
  std::error_code ec;
  fs::remove_all(*data, ec);
#endif
  return true;
}

inline CommandOutcome run(const std::string &name, const nlohmann::json &args) {
  return dispatchCommand(name, args.dump(), HostPlatform{});
}

} // namespace varnel::host::testing

#include <cstring>
#include <gtest/gtest.h>

namespace varnel::host::testing {

// An operating-system error text: the system's message, " (os error ", the code, ")". The code
// is errno on POSIX systems and the Windows error code on Windows.
inline void expectOsError(const CommandOutcome &outcome, int posixErrno, int windowsCode) {
  ASSERT_FALSE(outcome.ok) << outcome.value;
#ifdef _WIN32
  (void)posixErrno;
  std::string suffix = " (os error " + std::to_string(windowsCode) + ")";
  EXPECT_TRUE(outcome.value.ends_with(suffix)) << outcome.value;
  EXPECT_GT(outcome.value.size(), suffix.size()) << outcome.value;
#else
  (void)windowsCode;
  EXPECT_EQ(outcome.value, std::string(std::strerror(posixErrno)) + " (os error " +
                               std::to_string(posixErrno) + ")");
#endif
}

} // namespace varnel::host::testing
