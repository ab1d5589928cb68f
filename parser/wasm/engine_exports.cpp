// The engine's entry points for the WebAssembly module.
//
// One request at a time: the caller copies a file into a buffer from vl_alloc, hands it over with
// vl_prepare (which answers the decoded length in UTF-16 units for the progress report), then
// vl_parse builds the kept records as comma-joined JSON objects in chunks of bounded size, so
// that the caller can turn them into objects piece by piece, and the run's counters as one JSON
// object. vl_release frees everything the request held.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varnel/event_json.h"
#include "varnel/noise.h"
#include "varnel/parser.h"

#define VL_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// A chunk is closed once it passes this size; one record is never split between chunks.
constexpr size_t kChunkBytes = 8u << 20;

struct Request {
  char *input = nullptr; // buffer from vl_alloc, owned once handed to vl_prepare
  std::string decoded;   // decoded text when the input needed decoding
  std::string_view text; // the text to parse: into `input` or `decoded`
  std::vector<std::string> chunks;
  std::string stats;
  uint32_t kept = 0;
};

Request request;

// Without exceptions the library's operator new answers null when memory cannot grow, and the
// caller would write through it into the bottom of linear memory. Stop at once instead: the trap
// reaches the caller as an error and the instance is not used again.
[[noreturn]] void outOfMemory() {
  __builtin_trap();
}

__attribute__((constructor)) void installOutOfMemoryHandler() {
  std::set_new_handler(outOfMemory);
}

void releaseInput() {
  std::free(request.input);
  request.input = nullptr;
  std::string().swap(request.decoded);
  request.text = {};
}

std::string_view view(const char *data, uint32_t length) {
  return length == 0 ? std::string_view() : std::string_view(data, length);
}

constexpr size_t kInvalid = static_cast<size_t>(-1);

// The length in UTF-16 code units of well-formed UTF-8, or kInvalid when decoding would replace
// anything. Most journal bytes are ASCII, taken eight at a time.
size_t wellFormedUtf16Length(std::string_view text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  size_t units = 0;
  while (i < n) {
    uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      units += 8;
    }
    if (i >= n)
      break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      ++units;
      continue;
    }
    size_t trail;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0)
        lower = 0xA0;
      if (lead == 0xED)
        upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0)
        lower = 0x90;
      if (lead == 0xF4)
        upper = 0x8F;
    } else {
      return kInvalid;
    }
    if (n - i - 1 < trail || p[i + 1] < lower || p[i + 1] > upper)
      return kInvalid;
    for (size_t k = 2; k <= trail; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return kInvalid;
    }
    units += trail == 3 ? 2 : 1;
    i += trail + 1;
  }
  return units;
}

} // namespace

VL_EXPORT("vl_alloc") void *vl_alloc(uint32_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

VL_EXPORT("vl_free") void vl_free(void *pointer) {
  std::free(pointer);
}

VL_EXPORT("vl_release") void vl_release() {
  releaseInput();
  std::vector<std::string>().swap(request.chunks);
  std::string().swap(request.stats);
  request.kept = 0;
}

// Takes ownership of `input`. With `decodeBytes` the bytes are decoded as a file's contents
// (leading byte-order mark dropped, invalid sequences replaced); without it they are taken as the
// UTF-8 form of a text as given. Answers the text's length in UTF-16 code units.
VL_EXPORT("vl_prepare") uint32_t vl_prepare(char *input, uint32_t length, uint32_t decodeBytes) {
  vl_release();
  request.input = input;
  if (decodeBytes != 0) {
    // Well-formed bytes are parsed where they are, without the byte-order mark; anything else
    // goes through the decoder, which replaces what is not well formed.
    std::string_view bytes = view(input, length);
    const bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const size_t units = wellFormedUtf16Length(body);
    if (units != kInvalid) {
      request.text = body;
      return static_cast<uint32_t>(units);
    }
    request.decoded = varnel::decodeUtf8Lossy(bytes);
    std::free(request.input);
    request.input = nullptr;
    request.text = request.decoded;
  } else {
    request.text = view(input, length);
  }
  return static_cast<uint32_t>(varnel::utf16Length(request.text));
}

// Parses the prepared text and answers the number of kept records. The name and the relative
// path are UTF-8 buffers that stay with the caller.
VL_EXPORT("vl_parse")
uint32_t vl_parse(const char *name, uint32_t nameLength, const char *relativePath,
                  uint32_t relativePathLength, double lastModified, uint32_t hasLastModified) {
  varnel::JournalFileInfo info;
  info.name = std::string(view(name, nameLength));
  if (hasLastModified != 0)
    info.lastModified = lastModified;
  info.webkitRelativePath = std::string(view(relativePath, relativePathLength));

  varnel::NoiseStats counters = varnel::createNoiseStats();
  std::string *chunk = nullptr;
  varnel::parseAndFilter(request.text, info, counters, varnel::NoiseOptions{},
                         [&chunk](varnel::JournalEvent &&event) {
                           if (chunk == nullptr || chunk->size() >= kChunkBytes) {
                             request.chunks.emplace_back();
                             chunk = &request.chunks.back();
                           } else {
                             chunk->push_back(',');
                           }
                           varnel::appendEventJson(*chunk, event);
                           ++request.kept;
                         });
  releaseInput();
  varnel::appendNoiseStatsJson(request.stats, counters);
  return request.kept;
}

VL_EXPORT("vl_chunk_count") uint32_t vl_chunk_count() {
  return static_cast<uint32_t>(request.chunks.size());
}

VL_EXPORT("vl_chunk_data") const char *vl_chunk_data(uint32_t index) {
  return index < request.chunks.size() ? request.chunks[index].data() : nullptr;
}

VL_EXPORT("vl_chunk_size") uint32_t vl_chunk_size(uint32_t index) {
  return index < request.chunks.size() ? static_cast<uint32_t>(request.chunks[index].size()) : 0;
}

VL_EXPORT("vl_stats_data") const char *vl_stats_data() {
  return request.stats.data();
}

VL_EXPORT("vl_stats_size") uint32_t vl_stats_size() {
  return static_cast<uint32_t>(request.stats.size());
}
