#pragma once
// Each module registers its commands; command_table() calls these in table order.
#include "core/dispatcher.h"

namespace nodara {

void register_workspace_commands(CommandTable& table);  // scan, presence, stack, git summary
void register_project_commands(CommandTable& table);    // clone, remote, folder deletion
void register_launcher_commands(CommandTable& table);   // IDE, terminal, browser
void register_script_commands(CommandTable& table);     // script files, tasks file
void register_git_commands(CommandTable& table);        // changes, diffs, stage, commit, sync
void register_crypto_commands(CommandTable& table);     // device key pair, secret envelope
void register_update_commands(CommandTable& table);     // silent installer update
void register_runner_commands(CommandTable& table);     // project files by pattern, leftover processes, SSH key

}  // namespace nodara
