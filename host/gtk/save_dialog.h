#pragma once
// The system save dialog behind save_logcfg_file.

#include <gtk/gtk.h>

#include "varnel/host/commands.h"

namespace varnel::gtk {

// Modal to `parent`; returns after the dialog closes (the main loop keeps running meanwhile).
varnel::host::SaveDialogAnswer runSaveDialog(GtkWindow *parent,
                                             const varnel::host::SaveDialogRequest &request);

} // namespace varnel::gtk
