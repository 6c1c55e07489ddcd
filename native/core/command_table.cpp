#include "core/commands.h"

namespace nodara {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    // Table order: workspace, project, launcher, script, git, crypto, update, then the runner's helpers.
    // A module's call is added here once its handlers exist.
    register_workspace_commands(t);
    register_project_commands(t);
    register_launcher_commands(t);
    register_script_commands(t);
    register_git_commands(t);
    register_crypto_commands(t);
    register_update_commands(t);
    register_runner_commands(t);
    return t;
  }();
  return table;
}

}  // namespace nodara
