/*
 * Answers the web view's requests for app: addresses. onPageRequest accepts only the host
 * localhost and looks up the still-encoded path with serveResource. It replies 200 with the body
 * and its Content-Type, Content-Security-Policy and nosniff headers. Anything else gets a
 * plain-text 404. registerPageScheme installs the handler and marks the scheme secure and
 * CORS-enabled.
 */
#include "scheme.h"

#include <cstring>
#include <string>

#include "app_description.h"
#include "varnel/host/resources.h"

namespace varnel::gtk {
namespace {

void finishNotFound(WebKitURISchemeRequest *request) {
  // The body is static, so the stream can point at it with no free function. The length leaves out
  // the terminating NUL: sizeof gives 11, and 10 bytes are sent.
  static constexpr char kBody[] = "not found\n";
  GInputStream *stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Only app://localhost/... is ours; the path stays percent-encoded for the lookup.
bool requestPath(WebKitURISchemeRequest *request, std::string &path) {
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  GUri *parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed)
    return false;
  const char *host = g_uri_get_host(parsed);
  bool ours = host && std::strcmp(host, "localhost") == 0;
  if (ours)
    path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  return ours;
}

void onPageRequest(WebKitURISchemeRequest *request, gpointer) {
  std::string path;
  if (!requestPath(request, path)) {
    finishNotFound(request);
    return;
  }
  auto served = varnel::host::serveResource(path);
  if (!served) {
    finishNotFound(request);
    return;
  }
  // The resource's own contentType is used first; its mime is the fallback when that is empty.
  const std::string contentType = served->contentType.empty() ? served->mime : served->contentType;
  // The body moves to the heap and GBytes deletes it when its last reference goes. The data
  // therefore outlives this function while WebKit reads the stream.
  auto *body = new std::string(std::move(served->body));
  GBytes *bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string *>(p); }, body);
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Once headers are set the web view takes the type from them, so Content-Type goes in too.
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              served->contentSecurityPolicy.c_str());
  // nosniff tells the view to use the declared type instead of guessing one from the content.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

} // namespace

void registerPageScheme(WebKitWebContext *context) {
  webkit_web_context_register_uri_scheme(context, kScheme, onPageRequest, nullptr, nullptr);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

} // namespace varnel::gtk
