/*
 * Serves the embedded, Brotli-compressed pages for a request URL. The request's path is
 * percent-decoded and then tried as an exact match, then with ".html" added, then as a folder's
 * index.html. Any other path falls back to /index.html. Nothing is served only when the table has
 * no index or the data fails to decompress to its recorded size.
 */
#include "varnel/host/resources.h"

#include <brotli/decode.h>

namespace varnel::host {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The path part of a request, percent-decoded, with one leading slash.
std::string requestKey(std::string_view request) {
  // The query and fragment are dropped before the path is matched.
  size_t end = request.find_first_of("?#");
  if (end != std::string_view::npos)
    request = request.substr(0, end);
  // One leading slash is removed and then put back in key, so "a" and "/a" give the same key.
  if (request.starts_with('/'))
    request.remove_prefix(1);
  std::string key = "/";
  for (size_t i = 0; i < request.size(); ++i) {
    char c = request[i];
    // A percent sign that is not followed by two hex digits is kept as it is, so "%zz" stays
    // literal.
    if (c == '%' && i + 2 < request.size() && hexValue(request[i + 1]) >= 0 &&
        hexValue(request[i + 2]) >= 0) {
      // For example "%20" gives 2*16+0 = 32, a space; "%2F" decodes to a slash and so adds a path
      // separator.
      key.push_back(static_cast<char>(hexValue(request[i + 1]) * 16 + hexValue(request[i + 2])));
      i += 2;
    } else {
      key.push_back(c);
    }
  }
  return key;
}

// The scan is linear, and the first entry with an equal path wins.
const EmbeddedResource *exact(std::span<const EmbeddedResource> table, std::string_view path) {
  for (const EmbeddedResource &r : table)
    if (r.path == path)
      return &r;
  return nullptr;
}

} // namespace

const EmbeddedResource *findResource(std::span<const EmbeddedResource> table,
                                     std::string_view requestPath) {
  std::string key = requestKey(requestPath);
  // An empty request, "/" and "/?x" all name the index page.
  if (key == "/")
    key = "/index.html";
  if (const EmbeddedResource *r = exact(table, key))
    return r;
  // An extensionless path such as "/about" can reach "/about.html".
  if (const EmbeddedResource *r = exact(table, key + ".html"))
    return r;
  if (const EmbeddedResource *r = exact(table, key + "/index.html"))
    return r;
  return exact(table, "/index.html");
}

std::optional<ServedResource> serveResourceFrom(std::span<const EmbeddedResource> table,
                                                std::string_view requestPath) {
  const EmbeddedResource *r = findResource(table, requestPath);
  if (!r)
    return std::nullopt;
  ServedResource served;
  served.path = std::string(r->path);
  served.mime = std::string(r->mime);
  served.contentType = std::string(r->contentType);
  served.contentSecurityPolicy = std::string(r->contentSecurityPolicy);
  served.body.resize(r->rawSize);
  size_t size = r->rawSize;
  // The body is sized to the recorded raw size; the decoder reports how much it wrote, and any
  // other length is rejected.
  if (BrotliDecoderDecompress(r->brotliSize, r->brotli, &size,
                              reinterpret_cast<uint8_t *>(served.body.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != r->rawSize)
    return std::nullopt;
  return served;
}

std::optional<ServedResource> serveResource(std::string_view requestPath) {
  return serveResourceFrom(builtInResources(), requestPath);
}

} // namespace varnel::host
