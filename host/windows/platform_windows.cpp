// The platform calls on Windows: wide-character paths, files shared for read, write and
// delete, system error texts, and the Local AppData known folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "platform.h"
#include "text.h"

namespace varnel::host::platform {
namespace {

// Wraps the thread's last Win32 error code in the system category, so it has to be called straight
// after the failing call, before any other API call can overwrite that code.
std::error_code lastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Owns one handle and closes it when the scope ends, so every early error return below still
// releases the file; writeWholeFile takes the handle back out before closing it itself.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE)
      ::CloseHandle(h);
  }
};

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, or makes the strict form fail.
std::optional<std::string> fromWide(const std::wstring &w, bool strict) {
  std::string out;
  // Each UTF-16 unit gives at least one UTF-8 byte, so the input length is a lower bound for the
  // output.
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    // The unit is read as unsigned char16_t so the comparisons work whatever wchar_t's sign. A
    // high surrogate followed by a low one combines into one code point, e.g. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
    char32_t cp = static_cast<char16_t>(w[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(w[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Reached for a low surrogate on its own or a high one at the end or not followed by a low
      // one.
      if (strict)
        return std::nullopt;
      cp = 0xFFFD;
    }
    text::appendUtf8(out, cp);
  }
  return out;
}

std::wstring toWide(std::string_view utf8) {
  if (utf8.empty())
    return {};
  // The first call, with no output buffer, only returns the number of UTF-16 units needed; the
  // second fills the string sized from it.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// With all three share flags, other handles may read, write, rename or delete the file while it is
// open here, and this open is not refused by such handles already open.
HANDLE openShared(const std::filesystem::path &path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// A system-category code is looked up with FormatMessageW, trailing CR, LF and spaces trimmed. Any
// other category goes through strerror. Either way the result ends in " (os error N)".
std::string osErrorText(const std::error_code &ec) {
  std::string message;
  if (ec.category() == std::system_category()) {
    wchar_t *buffer = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(ec.value()), 0,
                               reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (n && buffer) {
      std::wstring w(buffer, n);
      while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' '))
        w.pop_back();
      // The non-strict conversion has no path that returns nullopt, so the dereference always has
      // a value.
      message = *fromWide(w, false);
    }
    // The buffer comes from FORMAT_MESSAGE_ALLOCATE_BUFFER and must be released with LocalFree,
    // also when no characters were returned.
    if (buffer)
      ::LocalFree(buffer);
    if (message.empty())
      message = "Unknown error";
  } else {
    // Errors that the C runtime reports as errno values.
    message = std::strerror(ec.value());
  }
  return message + " (os error " + std::to_string(ec.value()) + ")";
}

// The folder string is freed with CoTaskMemFree on success and failure alike; the result is empty
// when the lookup fails.
std::optional<std::filesystem::path> localDataBase() {
  PWSTR folder = nullptr;
  HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(hr) && folder)
    result = std::filesystem::path(std::wstring(folder));
  ::CoTaskMemFree(folder);
  return result;
}

std::error_code readOnceAt(const std::filesystem::path &path, uint64_t offset, char *buf,
                           size_t cap, size_t &bytesRead) {
  bytesRead = 0;
  Handle f;
  f.h = openShared(path, GENERIC_READ, OPEN_EXISTING);
  if (f.h == INVALID_HANDLE_VALUE)
    return lastError();
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(f.h, distance, nullptr, FILE_BEGIN))
    return lastError();
  DWORD n = 0;
  // One read only, so bytesRead may be less than cap, and it is 0 at or past the end of the file;
  // on any failure bytesRead stays 0.
  if (!::ReadFile(f.h, buf, static_cast<DWORD>(cap), &n, nullptr))
    return lastError();
  bytesRead = n;
  return {};
}

// Reads 64 KiB at a time until ReadFile reports zero bytes; on an error, out keeps what was read
// so far.
std::error_code readWholeFile(const std::filesystem::path &path, std::string &out) {
  out.clear();
  Handle f;
  f.h = openShared(path, GENERIC_READ, OPEN_EXISTING);
  if (f.h == INVALID_HANDLE_VALUE)
    return lastError();
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(f.h, buf, sizeof buf, &n, nullptr))
      return lastError();
    if (n == 0)
      break;
    out.append(buf, n);
  }
  return {};
}

std::error_code writeWholeFile(const std::filesystem::path &path, std::string_view data,
                               bool flushToDisk) {
  Handle f;
  // Unlike openShared, this allows only read sharing while writing, and CREATE_ALWAYS creates the
  // file or truncates an existing one.
  f.h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.h == INVALID_HANDLE_VALUE)
    return lastError();
  while (!data.empty()) {
    // Chunks are capped at 1 GiB so the length fits a DWORD; a short write just advances by the
    // bytes written and loops.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(f.h, data.data(), chunk, &n, nullptr))
      return lastError();
    data.remove_prefix(n);
  }
  if (flushToDisk && !::FlushFileBuffers(f.h))
    return lastError();
  // The handle is taken out of the guard first so the destructor cannot close it twice, and a
  // failing close is reported instead of ignored.
  HANDLE h = f.h;
  f.h = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(h))
    return lastError();
  return {};
}

std::error_code fileMetadata(const std::filesystem::path &path, uint64_t &size,
                             uint64_t &modifiedMs) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    return lastError();
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // 100-nanosecond intervals since 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime;
  constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
  // Times before 1970 clamp to 0; otherwise ticks of kUnixEpoch + 25000 give 25000 / 10000 = 2 ms
  // after integer division.
  modifiedMs = ticks < kUnixEpoch ? 0 : (ticks - kUnixEpoch) / 10000;
  return {};
}

std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return lastError();
  return {};
}

std::string pathToUtf8(const std::filesystem::path &path) {
  return *fromWide(path.native(), false);
}

// Returns nullopt when the native path holds an unpaired surrogate, where pathToUtf8 would put
// U+FFFD instead.
std::optional<std::string> pathToUtf8Strict(const std::filesystem::path &path) {
  return fromWide(path.native(), true);
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(toWide(utf8));
}

} // namespace varnel::host::platform
