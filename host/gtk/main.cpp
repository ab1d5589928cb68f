// varnel: the desktop shell. One window with the pages of the application; closing it ends
// the program.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_description.h"
#include "automation.h"
#include "command_bridge.h"
#include "downloads.h"
#include "navigation.h"
#include "scheme.h"

namespace {

// Writes "varnel: fatal: <message>" to stderr and hands back the status for main to return.
int fatal(int status, const std::string &message) {
  std::fprintf(stderr, "varnel: fatal: %s\n", message.c_str());
  return status;
}

// The profile's data and cache go to the directories from the description. The context keeps the
// data manager alive after our unref. Scheme and download handling are installed before any view
// uses the context.
WebKitWebContext *makeWebContext(const varnel::gtk::AppDescription &app) {
  WebKitWebsiteDataManager *data =
      webkit_website_data_manager_new("base-data-directory", app.profileDataDir.c_str(),
                                      "base-cache-directory", app.profileCacheDir.c_str(), nullptr);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  varnel::gtk::registerPageScheme(context);
  varnel::gtk::installDownloads(context);
  return context;
}

void onWebProcessTerminated(WebKitWebView *, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "varnel: the page's process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
}

} // namespace

int main(int argc, char **argv) {
  // This is taken first, so the automation load times include building the description and
  // starting GTK.
  const auto started = std::chrono::steady_clock::now();
  const char *devServer = std::getenv("VARNEL_DEV_SERVER");

  varnel::gtk::AppDescription app;
  // When VARNEL_DEV_SERVER is unset, the empty string selects the built-in pages.
  if (auto failure = varnel::gtk::buildAppDescription(devServer ? devServer : "", app))
    return fatal(failure->exitStatus, failure->message);

  g_set_prgname(app.applicationId.c_str());
  g_set_application_name(app.productName.c_str());
  if (!gtk_init_check(&argc, &argv))
    return fatal(1, "cannot open the display");

  WebKitWebContext *context = makeWebContext(app);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // The view now owns the content manager and context. `content` stays usable below because the
  // view keeps it alive.
  g_object_unref(content);
  g_object_unref(context);
  if (!view)
    return fatal(1, "cannot create the web view");
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  // The web inspector is enabled only in development.
  webkit_settings_set_enable_developer_extras(settings, app.development);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), app.productName.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), app.width, app.height);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  // Closing the window destroys it, and destroying it ends gtk_main, so main returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The bridge, the policy and the automation hooks are all installed before the first load, so
  // the start page is already covered by them.
  varnel::gtk::installCommandBridge(content, view, GTK_WINDOW(window), app.origin);
  varnel::gtk::installNavigationPolicy(view, app.origin);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  if (varnel::gtk::automationRequested())
    varnel::gtk::installAutomation(GTK_WINDOW(window), view, started);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, app.startUri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
