#include <memory>

#include "command_set.h"
#include "json_out.h"
#include "platform.h"
#include "text.h"

namespace varnel::host::commands {

CommandOutcome readFileFromOffset(std::string_view path, uint64_t offset) {
  std::string_view trimmed = text::trimWhiteSpace(path);
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunkSize);
  size_t n = 0;
  if (auto ec = platform::readOnceAt(platform::pathFromUtf8(trimmed), offset, buffer.get(),
                                     kReadChunkSize, n))
    return fail(platform::osErrorText(ec));

  std::string_view bytes(buffer.get(), n);
  // A character cut by the end of this read is left whole for the next call.
  bytes.remove_suffix(text::incompleteUtf8TailLength(bytes));

  Json chunk;
  chunk["content"] = text::decodeUtf8Lossy(bytes);
  chunk["new_offset"] = offset + bytes.size();
  return okJson(chunk);
}

} // namespace varnel::host::commands
