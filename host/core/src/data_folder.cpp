/*
 * Gives the per-user data folder: the platform's local data base with one fixed subfolder added.
 */
#include "varnel/host/data_folder.h"

#include "platform.h"

namespace varnel::host {

std::optional<std::filesystem::path> dataFolder() {
  auto base = platform::localDataBase();
  if (!base)
    return std::nullopt;
  return *base / "1c-varnel";
}

} // namespace varnel::host
