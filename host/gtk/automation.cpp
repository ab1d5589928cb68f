/*
 * Lets a test harness drive the window over standard input and read answers on standard output,
 * one line each. installAutomation allocates one Automation record, shared for the life of the
 * process by the page-message handler and the stdin watch. A user script posts location.href to
 * the varnelAutomation handler after each load event, and onPageLoaded prints the elapsed time and
 * that address. onInput reads each input line on the main loop. runLine either closes the window
 * or runs a JSON-decoded script as an async function, and onEvalFinished prints the result.
 */
#include "automation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace varnel::gtk {
namespace {

// Every line this file writes to stdout begins with this prefix, so a reader can pick them out
// from other output.
constexpr const char *kPrefix = "varnel-automation: ";

// Shared by the script-message handler and the stdin watch; it is never freed.
struct Automation {
  GtkWindow *window;
  WebKitWebView *view;
  std::chrono::steady_clock::time_point started;
};

// Flushing after each line sends it out at once, even when stdout is a pipe and would otherwise
// hold it in a buffer.
void say(const std::string &line) {
  std::printf("%s%s\n", kPrefix, line.c_str());
  std::fflush(stdout);
}

// Reports the page's load event; the script is added only when automation is on.
constexpr const char *kLoadReporter =
    "addEventListener('load', () => setTimeout(() => "
    "window.webkit.messageHandlers.varnelAutomation.postMessage(location.href)));";

void onPageLoaded(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer data) {
  auto *automation = static_cast<Automation *>(data);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                        automation->started)
                  .count();
  gchar *uri = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "loaded %.1f ", ms);
  say(buffer + std::string(uri ? uri : ""));
  g_free(uri);
}

// A null value means the function threw or rejected. Its message is printed as a JSON string, so
// quotes and newlines stay on one line. A value with no JSON text is printed as "null".
void onEvalFinished(GObject *source, GAsyncResult *result, gpointer) {
  GError *error = nullptr;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    say("error " + nlohmann::json(error->message).dump());
    g_error_free(error);
    return;
  }
  gchar *json = jsc_value_to_json(value, 0);
  say("result " + std::string(json ? json : "null"));
  g_free(json);
  g_object_unref(value);
}

// For example, `eval "return 1+1"` parses the text after "eval " as JSON and runs the string
// `return 1+1`. Parsing does not throw: bad JSON yields a value that is not a string. Empty lines
// are ignored without an answer.
void runLine(Automation &automation, const std::string &line) {
  if (line == "close") {
    gtk_window_close(automation.window);
  } else if (line.starts_with("eval ")) {
    auto body = nlohmann::json::parse(line.substr(5), nullptr, false);
    if (!body.is_string()) {
      say("error \"eval takes a JSON string\"");
      return;
    }
    std::string script = body.get<std::string>();
    // The length -1 means the script is NUL-terminated. The call returns at once, so several evals
    // can be in flight, and each answer is printed when that call finishes.
    webkit_web_view_call_async_javascript_function(automation.view, script.c_str(), -1, nullptr,
                                                   nullptr, nullptr, nullptr, onEvalFinished,
                                                   nullptr);
  } else if (!line.empty()) {
    say("error \"unknown request\"");
  }
}

// `end` is the offset of the line terminator, so the command excludes the newline: "close\n" gives
// length 6, end 5, "close".
gboolean onInput(GIOChannel *channel, GIOCondition condition, gpointer data) {
  auto *automation = static_cast<Automation *>(data);
  if (condition & G_IO_IN) {
    gchar *text = nullptr;
    gsize length = 0, end = 0;
    GIOStatus status = g_io_channel_read_line(channel, &text, &length, &end, nullptr);
    if (status == G_IO_STATUS_NORMAL && text) {
      runLine(*automation, std::string(text, end));
      g_free(text);
      return G_SOURCE_CONTINUE;
    }
    g_free(text);
    // AGAIN means no complete line is ready yet, so the watch stays. End of file, an error or a
    // hangup removes it.
    if (status == G_IO_STATUS_AGAIN)
      return G_SOURCE_CONTINUE;
  }
  return G_SOURCE_REMOVE; // end of input: stop listening, the window stays
}

} // namespace

bool automationRequested() {
  // Only the exact value "1" turns automation on; "true" or "yes" leave it off.
  const char *value = std::getenv("VARNEL_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

void installAutomation(GtkWindow *window, WebKitWebView *view,
                       std::chrono::steady_clock::time_point started) {
  auto *automation = new Automation{window, view, started}; // lives as long as the process
  WebKitUserContentManager *content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "varnelAutomation");
  g_signal_connect(content, "script-message-received::varnelAutomation", G_CALLBACK(onPageLoaded),
                   automation);
  // The script is injected into the top frame at document start, so its listener exists before
  // `load` fires. setTimeout posts in a later task, after the page's own load handlers.
  WebKitUserScript *reporter =
      webkit_user_script_new(kLoadReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, reporter);
  webkit_user_script_unref(reporter);
  // Descriptor 0 is standard input. A null encoding reads raw bytes without UTF-8 conversion. The
  // watch holds its own reference, so the unref below leaves the channel alive.
  GIOChannel *input = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(input, nullptr, nullptr);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput,
                 automation);
  g_io_channel_unref(input);
}

} // namespace varnel::gtk
