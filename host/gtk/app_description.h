#pragma once
// What the desktop shell opens: identity, window, start address and the web view's profile.

#include <optional>
#include <string>

namespace varnel::gtk {

struct AppDescription {
  std::string productName = "Варнель";
  std::string applicationId = "com.varnel1c.app";
  std::string version = "1.0.0";
  int width = 1400;
  int height = 900;
  std::string origin;   // "app://localhost", or the development server's origin
  std::string startUri; // the start page under `origin`
  bool development = false;
  std::string profileDataDir;  // local storage, indexed database
  std::string profileCacheDir; // caches of the web view
};

// The custom scheme that serves the built-in pages.
inline constexpr const char *kScheme = "app";
inline constexpr const char *kOrigin = "app://localhost";

struct StartupFailure {
  int exitStatus;
  std::string message; // one line, without the trailing newline
};

// Builds the description on a short-lived thread with an 8 MiB stack and waits for it.
// `devServer` is the value of VARNEL_DEV_SERVER (empty: built-in pages).
std::optional<StartupFailure> buildAppDescription(const std::string &devServer,
                                                  AppDescription &out);

// True when `uri` belongs to `origin`: the origin itself, a path under it, or a blob of it.
bool isSameOrigin(const std::string &uri, const std::string &origin);

} // namespace varnel::gtk
