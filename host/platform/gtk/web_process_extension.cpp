// The host's helper inside WebKitGTK's page process (WebKitWebProcess), loaded from the folder
// the host names to the web context. The host cannot reach into that process's memory itself; on
// its message this gives back the process's start-up memory (platform/working_set.h). It adds
// nothing a page can see or call.
#include "platform/gtk/web_process_messages.h"
#include "platform/working_set.h"

#include <webkit2/webkit-web-extension.h>

#include <string_view>

namespace {

// Walking the page tables takes tens of milliseconds: off the page's main thread, so that no
// frame waits for it. The reply goes out from the main thread.
void on_released(GObject*, GAsyncResult* result, gpointer message) {
  const gssize released = g_task_propagate_int(G_TASK(result), nullptr);
  webkit_user_message_send_reply(
      WEBKIT_USER_MESSAGE(message),
      webkit_user_message_new(nodara::host::kReleaseStartUpPages, g_variant_new_uint64(static_cast<guint64>(released))));
  g_object_unref(message);
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != nodara::host::kReleaseStartUpPages) return FALSE;
  GTask* task = g_task_new(nullptr, nullptr, &on_released, g_object_ref(message));
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable*) {
    g_task_return_int(running, static_cast<gssize>(nodara::host::release_unchanged_file_pages()));
  });
  g_object_unref(task);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
