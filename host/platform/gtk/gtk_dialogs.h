#pragma once
#include "platform/desktop_platform.h"

#include <gtk/gtk.h>

namespace nodara::host {

void run_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, std::function<void(bool)> done);
void run_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                     std::function<void(std::vector<std::string>)> done);
// Files dropped from the operating system are taken by the host rather than the page.
void connect_file_drops(GtkWidget* widget, std::function<void(std::vector<std::string>)> on_drop);

}  // namespace nodara::host
