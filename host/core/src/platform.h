#pragma once
// The few operating-system calls whose behaviour the commands depend on; one implementation per
// system (posix/platform_posix.cpp, host/windows/platform_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::host::platform {

// The system's message for the error, then " (os error ", the code and ")".
std::string osErrorText(const std::error_code &ec);

// The current user's base folder for local application data (Local AppData; on other systems
// the XDG data home). Empty when it cannot be resolved.
std::optional<std::filesystem::path> localDataBase();

// Opens the file for reading (shared for read, write and delete), positions at offset and
// performs exactly one read of at most cap bytes into buf.
std::error_code readOnceAt(const std::filesystem::path &path, uint64_t offset, char *buf,
                           size_t cap, size_t &bytesRead);

std::error_code readWholeFile(const std::filesystem::path &path, std::string &out);

// Creates or truncates the file and writes data; flushToDisk also waits for the device.
std::error_code writeWholeFile(const std::filesystem::path &path, std::string_view data,
                               bool flushToDisk);

// Size and last-write time (whole milliseconds since 1970-01-01T00:00:00Z, 0 before that) of a
// file, following a link.
std::error_code fileMetadata(const std::filesystem::path &path, uint64_t &size,
                             uint64_t &modifiedMs);

// Renames from over to, replacing an existing file.
std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to);

// Path text: characters that cannot be represented become U+FFFD.
std::string pathToUtf8(const std::filesystem::path &path);
// Empty when the path is not valid Unicode.
std::optional<std::string> pathToUtf8Strict(const std::filesystem::path &path);
std::filesystem::path pathFromUtf8(std::string_view utf8);

} // namespace varnel::host::platform
