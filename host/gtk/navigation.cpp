/*
 * Installs a decide-policy handler and a permission-request handler on the web view. A navigation
 * proceeds only to the app origin, about:blank or about:srcdoc. Other navigations are cancelled,
 * and those to http, https or mailto addresses open in the system browser only when started by a
 * user gesture. A new-window request never creates a window: a page of the app origin loads in
 * this view, and an external address goes to the browser. A response the view cannot display
 * becomes a download. Of the permission requests, only notifications are granted.
 */
#include "navigation.h"

#include <cstdio>
#include <string>

#include "app_description.h"

namespace varnel::gtk {
namespace {

struct Policy {
  std::string origin;
};

// Only these three prefixes are external. Any other scheme that fails the origin test is simply
// ignored.
bool isExternalAddress(const std::string &uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

void openInSystemBrowser(WebKitWebView *view, const std::string &uri) {
  GError *error = nullptr;
  // The launcher is given the view's window as parent when the view sits in one. A failure to open
  // is only logged.
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri.c_str(),
                              GDK_CURRENT_TIME, &error)) {
    std::fprintf(stderr, "varnel: cannot open %s: %s\n", uri.c_str(), error->message);
    g_error_free(error);
  }
}

std::string requestedUri(WebKitNavigationAction *action) {
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

gboolean onDecidePolicy(WebKitWebView *view, WebKitPolicyDecision *decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  const auto *policy = static_cast<const Policy *>(data);
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
    auto *action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = requestedUri(action);
    // Returning FALSE leaves the decision to the web view's default, which lets the navigation
    // proceed.
    if (isSameOrigin(uri, policy->origin) || uri == "about:blank" || uri == "about:srcdoc")
      return FALSE; // the web view's default: go there
    // An external navigation without a user gesture, such as one made by a script, is dropped
    // silently.
    if (isExternalAddress(uri) && webkit_navigation_action_is_user_gesture(action))
      openInSystemBrowser(view, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
    // The shell has one window: pages of our own open in it, anything else in the browser.
    auto *action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = requestedUri(action);
    // The request is ignored first, so no second view is ever created.
    webkit_policy_decision_ignore(decision);
    if (isSameOrigin(uri, policy->origin))
      webkit_web_view_load_uri(view, uri.c_str());
    else if (isExternalAddress(uri))
      openInSystemBrowser(view, uri);
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
    auto *response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // A response type the view cannot show is turned into a download, whose destination
    // downloads.cpp then chooses.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  default:
    return FALSE;
  }
}

// System notifications of the live watch; every other permission keeps the default (denied).
gboolean onPermissionRequest(WebKitWebView *, WebKitPermissionRequest *request, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

} // namespace

void installNavigationPolicy(WebKitWebView *view, const std::string &origin) {
  // The permission handler needs no data, so only the decide-policy handler receives the Policy.
  auto *policy = new Policy{origin}; // lives as long as the view, which is the process
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), policy);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
}

} // namespace varnel::gtk
