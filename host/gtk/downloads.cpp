/*
 * Handles each download the web context starts. For every download, onDecideDestination strips the
 * suggested name to its base name and places it in the user's download folder. It adds a " (n)"
 * suffix until the name is free, with overwriting turned off. Failures are only logged to stderr.
 */
#include "downloads.h"

#include <cstdio>
#include <string>

namespace varnel::gtk {
namespace {

// The XDG download folder, else ~/Downloads (created when missing).
std::string downloadFolder() {
  // The XDG folder is used as given; only the fallback ~/Downloads is created, with mode 0700.
  if (const char *dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    return dir;
  gchar *fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  std::string folder = fallback;
  g_free(fallback);
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

// "name.ext", then "name (1).ext", "name (2).ext", … until the name is free.
std::string freePath(const std::string &folder, const std::string &name) {
  std::string stem = name, extension;
  // Requiring `dot > 0` keeps names that start with a dot whole: ".profile" becomes ".profile
  // (1)". For "report.tar.gz" the stem is "report.tar", so the next name is "report.tar (1).gz".
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // The loop has no upper bound and stops at the first candidate that does not exist.
  for (int n = 0;; ++n) {
    std::string candidate = n == 0 ? name : stem + " (" + std::to_string(n) + ")" + extension;
    gchar *path = g_build_filename(folder.c_str(), candidate.c_str(), nullptr);
    std::string result = path;
    g_free(path);
    if (!g_file_test(result.c_str(), G_FILE_TEST_EXISTS))
      return result;
  }
}

gboolean onDecideDestination(WebKitDownload *download, const gchar *suggested, gpointer) {
  // The base name drops any directories in the suggested name, so "a/b/report.xml" becomes
  // "report.xml". A null or empty suggestion becomes "download".
  gchar *base = g_path_get_basename(suggested && *suggested ? suggested : "download");
  std::string name = base;
  g_free(base);
  // These base names would not name a file inside the folder, so they are replaced.
  if (name == "." || name == "/" || name == "..")
    name = "download";
  // With overwrite off, a file that appears at the chosen path after freePath checked it makes the
  // download fail instead of being replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, freePath(downloadFolder(), name).c_str());
  return TRUE;
}

void onFailed(WebKitDownload *download, GError *error, gpointer) {
  const char *destination = webkit_download_get_destination(download);
  std::fprintf(stderr, "varnel: download to %s failed: %s\n", destination ? destination : "?",
               error->message);
}

void onDownloadStarted(WebKitWebContext *, WebKitDownload *download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
}

} // namespace

void installDownloads(WebKitWebContext *context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

} // namespace varnel::gtk
