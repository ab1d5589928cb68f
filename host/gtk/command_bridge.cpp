/*
 * Turns the page's script messages into host commands. onScriptMessage accepts a message only
 * while the view shows a page of the app origin. It parses {name, args}, keeps references to the
 * reply and the JS context, queues the call and schedules one idle drain. pump then runs
 * dispatchCommand for each queued call in order and answers each reply. The `running` flag stops a
 * second drain from starting while a save dialog's nested loop is open. The `pumpScheduled` flag
 * keeps at most one idle source pending.
 */
#include "command_bridge.h"

#include <deque>
#include <string>

#include "app_description.h"
#include "save_dialog.h"
#include "varnel/host/commands.h"

namespace varnel::gtk {
namespace {

// onScriptMessage takes the reply and context references, and answer() releases both. A call must
// be answered exactly once.
struct PendingCall {
  std::string name;
  std::string argsJson;
  WebKitScriptMessageReply *reply; // owned reference
  JSCContext *context;             // owned reference
};

struct Bridge {
  WebKitWebView *view;
  GtkWindow *window;
  std::string origin;
  std::deque<PendingCall> queue;
  bool running = false; // a command (perhaps its save dialog) is in progress
  bool pumpScheduled = false;
};

// On success the command's JSON text reaches the page as a plain string, which the page still has
// to parse. On failure the page receives a rejection carrying that text as its message.
void answer(PendingCall &call, const varnel::host::CommandOutcome &outcome) {
  if (outcome.ok) {
    JSCValue *text = jsc_value_new_string(call.context, outcome.value.c_str());
    webkit_script_message_reply_return_value(call.reply, text);
    g_object_unref(text);
  } else {
    webkit_script_message_reply_return_error_message(call.reply, outcome.value.c_str());
  }
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
}

// Runs queued calls in order. A save dialog runs a nested loop; calls that arrive meanwhile
// wait in the queue instead of overlapping the open command.
void pump(Bridge &bridge) {
  // A drain already in progress returns at once. The outer loop still picks up calls added
  // meanwhile, because it re-checks the queue on each pass.
  if (bridge.running)
    return;
  bridge.running = true;
  varnel::host::HostPlatform platform;
  // The lambda holds the bridge by reference; the bridge is never freed, so the reference stays
  // valid.
  platform.showSaveDialog = [&bridge](const varnel::host::SaveDialogRequest &request) {
    return runSaveDialog(bridge.window, request);
  };
  while (!bridge.queue.empty()) {
    // The call is moved out and popped before dispatch. A call queued during the save dialog's
    // nested loop then lands behind the current one.
    PendingCall call = std::move(bridge.queue.front());
    bridge.queue.pop_front();
    answer(call, varnel::host::dispatchCommand(call.name, call.argsJson, platform));
  }
  bridge.running = false;
}

gboolean pumpOnIdle(gpointer data) {
  auto *bridge = static_cast<Bridge *>(data);
  // The flag is cleared before draining, so a message arriving after this drain ends can schedule
  // a new idle source.
  bridge->pumpScheduled = false;
  pump(*bridge);
  return G_SOURCE_REMOVE;
}

void reject(WebKitScriptMessageReply *reply, const char *text) {
  webkit_script_message_reply_return_error_message(reply, text);
}

// Reads {name: string, args?: object}; args as JSON text ("{}" when absent or null).
bool readCall(JSCValue *message, std::string &name, std::string &argsJson, const char *&error) {
  // For example, `{name:"x"}` gets args "{}", while args that are an array, a number or a string
  // are refused.
  if (!jsc_value_is_object(message)) {
    error = "Вызов команды должен быть объектом {name, args}";
    return false;
  }
  JSCValue *nameValue = jsc_value_object_get_property(message, "name");
  bool nameOk = jsc_value_is_string(nameValue);
  if (nameOk) {
    gchar *text = jsc_value_to_string(nameValue);
    name = text;
    g_free(text);
  }
  g_object_unref(nameValue);
  if (!nameOk) {
    error = "Не указано имя команды";
    return false;
  }
  JSCValue *args = jsc_value_object_get_property(message, "args");
  bool argsOk = true;
  if (jsc_value_is_undefined(args) || jsc_value_is_null(args)) {
    argsJson = "{}";
  } else if (jsc_value_is_object(args) && !jsc_value_is_array(args)) {
    gchar *json = jsc_value_to_json(args, 0);
    // A null result from the JSON conversion is treated as bad arguments.
    argsOk = json != nullptr;
    if (json)
      argsJson = json;
    g_free(json);
  } else {
    argsOk = false;
  }
  g_object_unref(args);
  if (!argsOk)
    error = "Аргументы команды должны быть JSON-объектом";
  return argsOk;
}

gboolean onScriptMessage(WebKitUserContentManager *, JSCValue *message,
                         WebKitScriptMessageReply *reply, gpointer data) {
  auto *bridge = static_cast<Bridge *>(data);
  // The check uses the address the view shows now, not the frame that sent the message. A refused
  // message is answered at once, and no reference is kept.
  const char *shown = webkit_web_view_get_uri(bridge->view);
  if (!shown || !isSameOrigin(shown, bridge->origin)) {
    reject(reply, "Команды доступны только страницам приложения");
    return TRUE;
  }
  PendingCall call;
  const char *error = nullptr;
  if (!readCall(message, call.name, call.argsJson, error)) {
    reject(reply, error);
    return TRUE;
  }
  // The reply is referenced because it is answered later, from the idle drain. Returning TRUE
  // tells WebKit that the reply will be answered.
  call.reply = webkit_script_message_reply_ref(reply);
  call.context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  bridge->queue.push_back(std::move(call));
  // No idle source is added while a drain runs, because that drain's loop takes the new call.
  if (!bridge->pumpScheduled && !bridge->running) {
    bridge->pumpScheduled = true;
    g_idle_add(pumpOnIdle, bridge);
  }
  return TRUE;
}

} // namespace

void installCommandBridge(WebKitUserContentManager *manager, WebKitWebView *view, GtkWindow *window,
                          const std::string &origin) {
  // Lives as long as the process: the shell has one window and one bridge.
  auto *bridge = new Bridge{view, window, origin, {}};
  // A null world name registers the handler in the default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeName,
                                                                         nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(onScriptMessage), bridge);
}

} // namespace varnel::gtk
