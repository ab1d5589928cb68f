/*
 * Builds the application description on a separate thread with an 8 MiB stack and waits for it to
 * finish. describe either points at a loopback development server or checks that the built-in
 * pages contain an index. It then creates the webview profile's data and cache folders under the
 * user data folder. Each failure is reported as a StartupFailure with code 101 and a text.
 */
#include "app_description.h"

#include <pthread.h>

#include <filesystem>
#include <system_error>

#include "varnel/host/data_folder.h"
#include "varnel/host/resources.h"

namespace varnel::gtk {
namespace {

constexpr size_t kStartupStack = 8u * 1024u * 1024u;
constexpr const char *kDevServerDefault = "http://localhost:5173/";

bool isLoopbackHttp(const std::string &url) {
  // The colon after the host is required, so an address without a port is refused.
  return url.starts_with("http://localhost:") || url.starts_with("http://127.0.0.1:");
}

std::string originOf(const std::string &url) {
  size_t slash = url.find('/', url.find("://") + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

// Returns an error text, or empty on success.
std::string describe(const std::string &devServer, AppDescription &d) {
  if (!devServer.empty()) {
    // The value "1" selects the default development address.
    std::string url = devServer == "1" ? kDevServerDefault : devServer;
    if (!isLoopbackHttp(url))
      return "VARNEL_DEV_SERVER must be 1 or an http://localhost:PORT or http://127.0.0.1:PORT "
             "address";
    d.development = true;
    d.origin = originOf(url);
    d.startUri = url == d.origin ? url + "/" : url;
  } else {
    auto index = varnel::host::serveResource("/index.html");
    // The lookup falls back to the index for unknown paths, so this checks that the index is
    // present and not empty.
    if (!index || index->path != "/index.html" || index->body.empty())
      return "the built-in pages have no index.html";
    d.origin = kOrigin;
    d.startUri = std::string(kOrigin) + "/index.html";
  }

  auto data = varnel::host::dataFolder();
  if (!data)
    return "Не удалось определить каталог AppData";
  std::filesystem::path profile = *data / "webview";
  std::error_code ec;
  std::filesystem::create_directories(profile / "data", ec);
  // The cache folder is created only when the data folder succeeded, so ec holds the first
  // failure.
  if (!ec)
    std::filesystem::create_directories(profile / "cache", ec);
  if (ec)
    return "cannot create the profile folder " + profile.string() + ": " + ec.message();
  d.profileDataDir = (profile / "data").string();
  d.profileCacheDir = (profile / "cache").string();
  return {};
}

// The pointers refer to the caller's objects, which stay valid because the caller joins the thread
// before it returns.
struct StartupJob {
  const std::string *devServer;
  AppDescription *out;
  std::string error;
};

void *runStartupJob(void *arg) {
  auto *job = static_cast<StartupJob *>(arg);
  job->error = describe(*job->devServer, *job->out);
  return nullptr;
}

} // namespace

std::optional<StartupFailure> buildAppDescription(const std::string &devServer,
                                                  AppDescription &out) {
  StartupJob job{&devServer, &out, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0)
    return StartupFailure{101, "unable to create thread with 8MiB stack"};
  bool created = pthread_attr_setstacksize(&attr, kStartupStack) == 0 &&
                 pthread_create(&thread, &attr, runStartupJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created)
    return StartupFailure{101, "unable to create thread with 8MiB stack"};
  // The join happens before job.error is read, so the thread has finished writing both it and out.
  pthread_join(thread, nullptr);
  if (!job.error.empty())
    return StartupFailure{101, "the application context failed during its creation: " + job.error};
  return std::nullopt;
}

bool isSameOrigin(const std::string &uri, const std::string &origin) {
  std::string_view u = uri;
  if (u.starts_with("blob:"))
    u.remove_prefix(5);
  if (!u.starts_with(origin))
    return false;
  u.remove_prefix(origin.size());
  return u.empty() || u.front() == '/' || u.front() == '?' || u.front() == '#';
}

} // namespace varnel::gtk
