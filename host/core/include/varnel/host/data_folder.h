#pragma once
// The program's own folder for files kept between runs (backups, the web view's profile).

#include <filesystem>
#include <optional>

namespace varnel::host {

// Windows: the Local AppData known folder + "1c-varnel"; elsewhere $XDG_DATA_HOME/1c-varnel,
// by default $HOME/.local/share/1c-varnel. Empty when the base folder cannot be resolved.
// Nothing is created.
std::optional<std::filesystem::path> dataFolder();

} // namespace varnel::host
