#pragma once
// The common save-file dialog of Windows, modal to the owner window.

#include <windows.h>

#include "varnel/host/commands.h"

namespace varnel::host::windows {

// Cancelled when the user closes the dialog or it cannot be shown.
SaveDialogAnswer showSaveDialog(const SaveDialogRequest &request, HWND owner);

} // namespace varnel::host::windows
