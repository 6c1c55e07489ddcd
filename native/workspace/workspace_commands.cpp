/*
 * Binds the workspace queries into the command table under their own names. Each takes one path
 * argument, arriving as a[0], and wraps its answer as a command value.
 */
#include "workspace/workspace_commands.h"

#include "core/commands.h"

namespace nodara {

void register_workspace_commands(CommandTable& table) {
  table.add({"scan_workspace", {"path"}, [](const CommandArgs& a) { return workspace::scan_workspace(a[0]); }});
  table.add({"is_project_cloned", {"path"},
             [](const CommandArgs& a) { return CommandResult::value(workspace::is_project_cloned(a[0])); }});
  table.add({"detect_project_stack", {"path"},
             [](const CommandArgs& a) { return CommandResult::value(workspace::detect_project_stack(a[0])); }});
  // The git summary becomes a two-field JSON object with is_dirty and needs_push.
  table.add({"check_git_status", {"path"}, [](const CommandArgs& a) {
               const auto summary = workspace::check_git_status(a[0]);
               Json value = Json::object();
               value["is_dirty"] = summary.is_dirty;
               value["needs_push"] = summary.needs_push;
               return CommandResult::value(std::move(value));
             }});
}

}  // namespace nodara
