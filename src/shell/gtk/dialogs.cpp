/*
 * Shows a GTK native file chooser to open files, pick a folder or save, and hands the choice to a
 * callback as JSON once the user answers. run_file_dialog sets the chooser up from DialogOptions,
 * then attaches a heap PendingDialog holding the callback to the response signal. on_response
 * takes that object over, builds the answer and drops the dialog. The answer is null on cancel, a
 * string for one file, or an array of strings when multiple is set. run_file_dialog returns before
 * the user answers.
 */
#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "runtime/paths.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

namespace {

// Created per dialog in run_file_dialog and deleted by on_response.
struct PendingDialog {
  bool multiple = false;
  std::function<void(Result<Json>)> done;
};

// GTK 3 matches patterns case-sensitively; a video named CLIP.MP4 must still be offered.
std::string any_case_pattern(const std::string& extension) {
  // Each letter becomes a bracket pair of both cases and '[', ']' and '?' are bracketed to match
  // literally: "Mp4" gives "*.[mM][pP]4".
  std::string pattern = "*.";
  for (char c : extension) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '?') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void apply_default_path(GtkFileChooser* chooser, const DialogOptions& options) {
  if (options.default_path.empty())
    return;
  // A directory becomes the current folder. Otherwise the parent folder is opened and the file
  // name is used as the name to save under, or selected when the file exists. Filesystem errors
  // land in ec and count as false.
  const std::filesystem::path path(options.default_path);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty() && std::filesystem::is_directory(parent, ec))
    gtk_file_chooser_set_current_folder(chooser, parent.c_str());
  if (options.save) {
    if (!path.filename().empty())
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (std::filesystem::exists(path, ec)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking ownership frees the PendingDialog on every path out of this function.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Stays null on cancel, or when an accepted single choice has no file name.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (pending->multiple) {
      answer = Json::array();
      // The list and its strings are newly allocated and freed below with g_free.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* item = names; item; item = item->next)
        answer.push_back(std::string(static_cast<const char*>(item->data)));
      g_slist_free_full(names, g_free);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      answer = std::string(name);
      g_free(name);
    }
  }
  // Disconnecting before done means a later response signal cannot reach the freed data.
  g_signal_handlers_disconnect_by_data(dialog, data);
  pending->done(std::move(answer));
  // Drops the reference taken by gtk_file_chooser_native_new; the dialog is not used afterwards.
  g_object_unref(dialog);
}

} // namespace

void run_file_dialog(GtkBackend::Window& parent, const DialogOptions& options,
                     std::function<void(Result<Json>)> done) {
  // save wins over directory when both are set.
  const GtkFileChooserAction action = options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* fallback_title = options.save        ? "Save File"
                               : options.directory ? "Select Folder"
                                                   : "Open File";
  const std::string title = options.title.empty() ? fallback_title : options.title;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(parent.widget), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Only local files are offered, so each answer is a file system path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
  if (options.save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter,
                                  extension == "*" ? "*" : any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  apply_default_path(chooser, options);

  // on_response deletes this object once the dialog answers.
  auto* pending = new PendingDialog{options.multiple, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace quorvane::shell
