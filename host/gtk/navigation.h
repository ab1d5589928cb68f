#pragma once
// Keeps the window on the application's origin; other addresses go to the system browser.

#include <webkit2/webkit2.h>

#include <string>

namespace varnel::gtk {

void installNavigationPolicy(WebKitWebView *view, const std::string &origin);

} // namespace varnel::gtk
