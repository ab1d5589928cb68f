#pragma once
// The seven native commands with their arguments already checked by the dispatch.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varnel/host/commands.h"

namespace varnel::host::commands {

// One read of read_file_from_offset: the live watch relies on this chunk size.
inline constexpr size_t kReadChunkSize = 262144;

CommandOutcome listLogFiles(std::string_view dir);
CommandOutcome readFileFromOffset(std::string_view path, uint64_t offset);
CommandOutcome saveLogcfgFile(std::string_view xml, std::string_view defaultDir,
                              const HostPlatform &platform);

CommandOutcome writeWorkspaceBackup(std::string_view sessionId, std::string_view json);
CommandOutcome readWorkspaceBackup(std::string_view sessionId);
CommandOutcome listWorkspaceBackups();
CommandOutcome archiveWorkspaceBackup(std::string_view sessionId);

} // namespace varnel::host::commands
