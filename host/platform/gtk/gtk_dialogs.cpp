// Native dialogs: non-blocking, each answers through its callback on the main thread.
#include "platform/gtk/gtk_dialogs.h"

namespace nodara::host {
namespace {

// Casts the signal's user data back to the callback type; the pointer stays owned by the closure,
// whose destroy notify deletes it when the handler is disconnected.
template <typename F>
F* take(gpointer data) {
  return static_cast<F*>(data);
}

}  // namespace

void run_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, std::function<void(bool)> done) {
  // A kind other than "warning" or "error" shows as info, and buttons other than "ok_cancel" or
  // "yes_no" give a single OK.
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (options.kind == "warning") type = GTK_MESSAGE_WARNING;
  if (options.kind == "error") type = GTK_MESSAGE_ERROR;
  GtkButtonsType buttons = GTK_BUTTONS_OK;
  if (options.buttons == "ok_cancel") buttons = GTK_BUTTONS_OK_CANCEL;
  if (options.buttons == "yes_no") buttons = GTK_BUTTONS_YES_NO;
  // The message goes through "%s" so a percent sign in it is shown as written rather than read as
  // a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
                                             "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // GTK leaves the focus on the first button (Cancel/No), so Return would refuse; Return accepts, Escape refuses.
  const gint accept = options.buttons == "yes_no" ? GTK_RESPONSE_YES : GTK_RESPONSE_OK;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), accept))
    gtk_widget_grab_focus(button);
  // Held on the heap because the closure outlives this call; the destroy-notify lambda below
  // deletes it.
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = take<std::function<void(bool)>>(data);
        // Only OK or Yes count as accepted; Cancel, No, Escape or closing the dialog all report
        // false.
        const bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
        gtk_widget_destroy(GTK_WIDGET(d));
        (*cb)(accepted);
      }),
      callback, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

void run_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                     std::function<void(std::vector<std::string>)> done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  // An empty title passes null, leaving GTK's default title.
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(options.title.empty() ? nullptr : options.title.c_str(), parent, action, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
  if (!options.default_path.empty()) {
    // An existing folder opens the chooser there; any other path is treated as a file to
    // preselect.
    if (g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
    else
      gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    // Each extension becomes a glob, e.g. {"png","jpg"} adds "*.png" and "*.jpg" to one named
    // filter.
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, f);
  }
  using Done = std::function<void(std::vector<std::string>)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        std::vector<std::string> paths;
        // Any response but Open leaves paths empty, which done reads as cancelled.
        if (response == GTK_RESPONSE_ACCEPT) {
          // The list and each filename are newly allocated, so every string is copied and freed,
          // then the list itself.
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
          for (GSList* it = files; it; it = it->next) {
            paths.emplace_back(static_cast<char*>(it->data));
            g_free(it->data);
          }
          g_slist_free(files);
        }
        gtk_widget_destroy(GTK_WIDGET(d));
        (*take<Done>(data))(std::move(paths));
      }),
      new Done(std::move(done)), +[](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

void connect_file_drops(GtkWidget* widget, std::function<void(std::vector<std::string>)> on_drop) {
  using Drop = std::function<void(std::vector<std::string>)>;
  // Runs before the web view's own handler; file lists stop there, anything else reaches the page.
  g_signal_connect_data(
      widget, "drag-data-received",
      G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                     gpointer user) {
        // Drags that carry no URI list, such as plain text, return here and go on to the web
        // view's own handler.
        gchar** uris = gtk_selection_data_get_uris(data);
        if (!uris) return;
        std::vector<std::string> paths;
        for (gchar** it = uris; *it; ++it) {
          // URIs that are not local files, such as web links, give null and are skipped; a drop of
          // only those also reaches the page.
          if (gchar* path = g_filename_from_uri(*it, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
          }
        }
        g_strfreev(uris);
        if (paths.empty()) return;
        // Keeps the web view's handler from seeing the drop, and finishes the drag as successful
        // without asking the source to delete anything.
        g_signal_stop_emission_by_name(w, "drag-data-received");
        gtk_drag_finish(context, TRUE, FALSE, time);
        (*take<Drop>(user))(std::move(paths));
      }),
      new Drop(std::move(on_drop)), +[](gpointer data, GClosure*) { delete static_cast<Drop*>(data); },
      GConnectFlags{});
}

}  // namespace nodara::host
