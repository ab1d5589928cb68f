/*
 * Shows the system save dialog for a host command and returns the chosen path. runSaveDialog sets
 * up a native file chooser in save mode, modal to the parent, with overwrite confirmation. It adds
 * an optional filter by extension in any letter case, an optional start folder and the proposed
 * name. It then blocks in gtk_native_dialog_run until the user responds.
 */
#include "save_dialog.h"

#include <string>

namespace varnel::gtk {

namespace {

// "xml" -> "*.[xX][mM][lL]": the filter matches the extension in any letter case.
std::string anyCasePattern(const std::string &extension) {
  // Non-letters are copied as they are: "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

} // namespace

varnel::host::SaveDialogAnswer runSaveDialog(GtkWindow *parent,
                                             const varnel::host::SaveDialogRequest &request) {
  GtkFileChooserNative *dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The chooser asks the user before an existing file is replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An empty extension adds no filter, so every file is listed.
  if (!request.filterExtension.empty()) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filterName.c_str());
    gtk_file_filter_add_pattern(filter, anyCasePattern(request.filterExtension).c_str());
    gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
  }
  if (!request.startDir.empty())
    gtk_file_chooser_set_current_folder(chooser, request.startDir.c_str());
  gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());

  varnel::host::SaveDialogAnswer answer;
  // The run spins a nested main loop until the dialog closes. The command bridge's `running` flag
  // keeps other commands queued meanwhile.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // An accept without a local file name leaves the answer as constructed, the same as a cancel.
    if (gchar *file = gtk_file_chooser_get_filename(chooser)) {
      answer.cancelled = false;
      answer.path = file;
      g_free(file);
    }
  }
  g_object_unref(dialog);
  return answer;
}

} // namespace varnel::gtk
