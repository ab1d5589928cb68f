/*
 * Shows the common save dialog through COM with one file-type filter, a default extension, a
 * proposed name and an optional start folder, then turns the chosen file-system path into UTF-8.
 * COM is set up on the calling thread for each call and released only when that set-up succeeded.
 * The answer starts as cancelled and changes only once a path is actually obtained.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "save_dialog.h"

#include <shobjidl.h>

#include <filesystem>
#include <string>

#include "platform.h"

namespace varnel::host::windows {
namespace {

// Releases the held COM interface when the scope ends.
template <class T> struct Com {
  T *p = nullptr;
  ~Com() {
    if (p)
      p->Release();
  }
};

} // namespace

SaveDialogAnswer showSaveDialog(const SaveDialogRequest &request, HWND owner) {
  SaveDialogAnswer answer; // cancelled
  // S_FALSE (already set up on this thread) counts as success, so the matching CoUninitialize
  // keeps the count balanced; a call that fails is not paired.
  HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Com<IFileSaveDialog> dialog;
  if (SUCCEEDED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog.p)))) {
    std::wstring name = platform::pathFromUtf8(request.proposedName).native();
    std::wstring filterName = platform::pathFromUtf8(request.filterName).native();
    // An extension of "txt" gives the pattern "*.txt"; the bare extension is kept apart for
    // SetDefaultExtension.
    std::wstring pattern = L"*." + platform::pathFromUtf8(request.filterExtension).native();
    std::wstring ext = platform::pathFromUtf8(request.filterExtension).native();
    COMDLG_FILTERSPEC filter{filterName.c_str(), pattern.c_str()};
    dialog.p->SetFileTypes(1, &filter);
    dialog.p->SetDefaultExtension(ext.c_str());
    dialog.p->SetFileName(name.c_str());
    if (!request.startDir.empty()) {
      Com<IShellItem> folder;
      std::wstring dir = platform::pathFromUtf8(request.startDir).native();
      // A start folder that cannot be parsed is skipped, and the dialog opens at its own default.
      if (SUCCEEDED(::SHCreateItemFromParsingName(dir.c_str(), nullptr, IID_PPV_ARGS(&folder.p))))
        dialog.p->SetFolder(folder.p);
    }
    // Show returns a failure HRESULT when the user cancels, which leaves the answer cancelled.
    if (SUCCEEDED(dialog.p->Show(owner))) {
      Com<IShellItem> item;
      PWSTR chosen = nullptr;
      if (SUCCEEDED(dialog.p->GetResult(&item.p)) &&
          SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) && chosen) {
        answer.cancelled = false;
        answer.path = platform::pathToUtf8(std::filesystem::path(std::wstring(chosen)));
      }
      ::CoTaskMemFree(chosen);
    }
  }
  if (SUCCEEDED(init))
    ::CoUninitialize();
  return answer;
}

} // namespace varnel::host::windows
