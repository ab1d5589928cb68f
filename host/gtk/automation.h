#pragma once
// Test hook, off unless VARNEL_AUTOMATION=1: lets the smoke tests and benchmarks drive the
// window through standard input and read answers on standard output, one line each.
//
//   out: "varnel-automation: loaded <ms since start> <uri>"  after each page load event
//   in:  "eval <JSON string>"  runs the string as the body of an async function in the page
//   out: "varnel-automation: result <JSON>"  or  "varnel-automation: error <JSON string>"
//   in:  "close"  closes the window as the user would

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

namespace varnel::gtk {

bool automationRequested();
void installAutomation(GtkWindow *window, WebKitWebView *view,
                       std::chrono::steady_clock::time_point started);

} // namespace varnel::gtk
