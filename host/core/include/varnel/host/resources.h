#pragma once
// Built-in pages: the Brotli-compressed resource table, lookup and the content security policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel::host {

struct EmbeddedResource {
  std::string_view path; // absolute, e.g. "/index.html"
  std::string_view mime; // e.g. "text/html", "text/javascript", "application/wasm"
  const uint8_t *brotli; // compressed bytes
  size_t brotliSize;
  size_t rawSize;
  std::string_view extraScriptSrc; // inline-script hashes of this page, already quoted
  std::string_view contentType;    // the Content-Type header: mime, "; charset=utf-8" for text
  std::string_view contentSecurityPolicy; // the whole policy of this response, built at build time
};

struct ServedResource {
  std::string path; // the table entry that answered
  std::string mime;
  std::string body; // decompressed bytes
  std::string contentSecurityPolicy;
  std::string contentType; // mime plus "; charset=utf-8" for text types
};

// The table compiled into this program (generated from the pages' build output).
std::span<const EmbeddedResource> builtInResources();

// Lookup by request path: query and fragment ignored, percent-escapes decoded, empty path ->
// index.html, then ".html" appended, then "/index.html" appended, then index.html. Empty when
// nothing answers.
std::optional<ServedResource> serveResource(std::string_view requestPath);

// The same lookup in a given table.
std::optional<ServedResource> serveResourceFrom(std::span<const EmbeddedResource> table,
                                                std::string_view requestPath);

// The table entry that answers a request path, without decompressing it.
const EmbeddedResource *findResource(std::span<const EmbeddedResource> table,
                                     std::string_view requestPath);

} // namespace varnel::host
