#pragma once
// Downloads of generated files (diagnostic snapshot, logcfg.xml without the dialog) go to the
// user's download folder under the suggested name, never replacing an existing file.

#include <webkit2/webkit2.h>

namespace varnel::gtk {

void installDownloads(WebKitWebContext *context);

} // namespace varnel::gtk
