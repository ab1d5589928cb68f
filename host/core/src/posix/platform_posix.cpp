/*
 * Implements the platform calls on POSIX with raw file descriptors. Every failure is taken from
 * errno right after the failing call and returned as a system_category error code. The Fd holder
 * closes its descriptor when it leaves scope. Path text is taken as the native byte string, read
 * as UTF-8.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "../platform.h"
#include "../text.h"

namespace varnel::host::platform {
namespace {

// This must run right after the failing call, before anything else can change errno.
std::error_code lastError() {
  return {errno, std::system_category()};
}

// The destructor ignores the result of close, so writeWholeFile closes explicitly when it needs
// that result.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

std::string osErrorText(const std::error_code &ec) {
  char buf[256] = {};
  // The GNU strerror_r may return a static string instead of filling buf.
  const char *msg = nullptr;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  msg = ::strerror_r(ec.value(), buf, sizeof buf);
#else
  // The XSI form returns 0 on success and leaves its message in buf.
  msg = ::strerror_r(ec.value(), buf, sizeof buf) == 0 ? buf : "Unknown error";
#endif
  // For example, error 2 on Linux gives "No such file or directory (os error 2)".
  return std::string(msg) + " (os error " + std::to_string(ec.value()) + ")";
}

std::optional<std::filesystem::path> localDataBase() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is an absolute path; an empty or relative value falls back
  // to HOME.
  if (xdg && *xdg == '/')
    return std::filesystem::path(xdg);
  const char *home = std::getenv("HOME");
  // An unset or empty HOME leaves the base unresolved.
  if (home && *home)
    return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

std::error_code readOnceAt(const std::filesystem::path &path, uint64_t offset, char *buf,
                           size_t cap, size_t &bytesRead) {
  bytesRead = 0;
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0)
    return lastError();
  // An offset beyond the signed range cannot be positioned at: the system refuses it.
  if (offset > static_cast<uint64_t>(INT64_MAX))
    return {EINVAL, std::system_category()};
  // Positioning past the end of the file is allowed; the read then returns 0 bytes, so the caller
  // gets empty content and an unchanged offset.
  if (::lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return lastError();
  ssize_t n;
  // Only EINTR is retried, and a single read may return fewer than cap bytes even before the end
  // of the file.
  do {
    n = ::read(f.fd, buf, cap);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return lastError();
  bytesRead = static_cast<size_t>(n);
  return {};
}

std::error_code readWholeFile(const std::filesystem::path &path, std::string &out) {
  out.clear();
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0)
    return lastError();
  // A 64 KiB stack buffer is filled again and again until read returns 0 at the end of the file.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return lastError();
    if (n == 0)
      break;
    out.append(buf, static_cast<size_t>(n));
  }
  return {};
}

std::error_code writeWholeFile(const std::filesystem::path &path, std::string_view data,
                               bool flushToDisk) {
  Fd f;
  // The 0666 mode is narrowed by the process umask.
  f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (f.fd < 0)
    return lastError();
  // The loop handles short writes by dropping what was written and writing the rest.
  while (!data.empty()) {
    ssize_t n = ::write(f.fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return lastError();
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (flushToDisk && ::fsync(f.fd) != 0)
    return lastError();
  // Releasing the descriptor first stops the destructor from closing it a second time, and a
  // failure from close is still reported.
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0)
    return lastError();
  return {};
}

std::error_code fileMetadata(const std::filesystem::path &path, uint64_t &size,
                             uint64_t &modifiedMs) {
  struct stat st {};
  // stat follows links, as the contract for fileMetadata requires.
  if (::stat(path.c_str(), &st) != 0)
    return lastError();
  size = static_cast<uint64_t>(st.st_size);
  // For example, tv_sec 1 with tv_nsec 999999999 gives 1999 ms; times before 1970 become 0.
  modifiedMs = st.st_mtim.tv_sec < 0 ? 0
                                     : static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 +
                                           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
  return {};
}

std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
  // rename replaces the target in one step on the same filesystem and fails across filesystems.
  if (::rename(from.c_str(), to.c_str()) != 0)
    return lastError();
  return {};
}

std::string pathToUtf8(const std::filesystem::path &path) {
  return text::decodeUtf8Lossy(path.native());
}

std::optional<std::string> pathToUtf8Strict(const std::filesystem::path &path) {
  if (!text::isValidUtf8(path.native()))
    return std::nullopt;
  return path.native();
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

} // namespace varnel::host::platform
