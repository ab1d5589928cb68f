#pragma once
// Built-in pages: the Brotli-compressed resource table, lookup and the content security policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::host {

struct EmbeddedResource {
  std::string_view path;            // absolute, e.g. "/index.html"
  std::string_view mime;            // e.g. "text/html", "text/javascript", "application/wasm"
  const uint8_t *brotli;            // compressed bytes
  size_t brotliSize;
  size_t rawSize;
  std::string_view extraScriptSrc;  // inline-script hashes of this page, already quoted
};

struct ServedResource {
  std::string path; // the table entry that answered
  std::string mime;
  std::string body; // decompressed bytes
  std::string contentSecurityPolicy;
};

// Lookup by request path: query and fragment ignored, empty path -> index.html, then
// ".html" appended, then "/index.html" appended, then index.html. Empty when nothing answers.
std::optional<ServedResource> serveResource(std::string_view requestPath);

} // namespace varnel::host
