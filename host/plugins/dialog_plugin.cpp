/*
 * Maps dialog.message and dialog.open calls onto the platform's native dialogs, checking arguments
 * first. Each dialog answers through a callback that turns the user's choice into the reply.
 */
#include "plugins/dialog_plugin.h"

namespace nodara::host {
namespace {

// Returns the string at key, or the fallback when it is absent, if it equals one of the allowed
// values. Any other value goes to args.fail. Example: a missing "kind" yields "info".
std::string one_of(const PluginArgs& args, const char* key, std::string fallback,
                   std::initializer_list<std::string_view> allowed) {
  std::string value = args.optional_string(key, fallback);
  for (auto a : allowed)
    if (value == a) return value;
  args.fail(key, "one of the listed values");
}

}  // namespace

void DialogPlugin::call(const std::string& operation, const Json& json, Reply reply) {
  PluginArgs args("dialog", operation, json);
  if (operation == "message") {
    // Title and message are read in order, then kind and buttons. The reply is whether the user
    // accepted.
    MessageDialogOptions options{args.optional_string("title"), args.string("message"),
                                 one_of(args, "kind", "info", {"info", "warning", "error"}),
                                 one_of(args, "buttons", "ok", {"ok", "ok_cancel", "yes_no"})};
    platform_.show_message_dialog(options, [reply](bool accepted) { reply(true, accepted); });
  } else if (operation == "open") {
    OpenDialogOptions options;
    options.title = args.optional_string("title");
    options.directory = args.optional_bool("directory", false);
    options.multiple = args.optional_bool("multiple", false);
    options.default_path = args.optional_string("defaultPath");
    // Each filter object is read through its own PluginArgs, so "name" and an "extensions" list
    // are required in every filter.
    if (const Json* filters = args.find("filters")) {
      if (!filters->is_array()) args.fail("filters", "a list of {name, extensions}");
      for (const auto& f : *filters) {
        if (!f.is_object()) args.fail("filters", "a list of {name, extensions}");
        PluginArgs filter("dialog", "open", f);
        options.filters.push_back({filter.string("name"), filter.string_list("extensions")});
      }
    }
    // multiple is copied out because the callback must not depend on options after
    // show_open_dialog returns.
    const bool multiple = options.multiple;
    platform_.show_open_dialog(options, [reply, multiple](std::vector<std::string> paths) {
      // No paths means the dialog was cancelled, and the reply is null. A single-choice dialog
      // replies with the first path rather than a list.
      if (paths.empty()) return reply(true, nullptr);
      if (multiple) return reply(true, Json(paths));
      reply(true, paths.front());
    });
  } else {
    reply(false, "unknown operation dialog." + operation);
  }
}

}  // namespace nodara::host
