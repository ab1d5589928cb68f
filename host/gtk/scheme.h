#pragma once
// Serves the built-in pages under app://localhost with their own Content-Type and policy.

#include <webkit2/webkit2.h>

namespace varnel::gtk {

// Registers the scheme on the context and marks it secure and CORS-enabled, so that module
// scripts, workers, local storage and the indexed database work under it.
void registerPageScheme(WebKitWebContext *context);

} // namespace varnel::gtk
