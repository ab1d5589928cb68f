#pragma once
// The page's invoke: script messages {name, args} answered with the command's JSON text, or
// rejected with its error text. Commands run on the main loop one at a time, in arrival order.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace varnel::gtk {

// Name of the handler: window.webkit.messageHandlers.varnel.
inline constexpr const char *kBridgeName = "varnel";

// Registers the handler on `manager`. Calls are answered only while `view` shows a page of
// `origin`; `window` is the parent of the save dialog. All must outlive the loop.
void installCommandBridge(WebKitUserContentManager *manager, WebKitWebView *view, GtkWindow *window,
                          const std::string &origin);

} // namespace varnel::gtk
