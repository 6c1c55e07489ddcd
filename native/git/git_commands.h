#pragma once
// Git-backed commands of the git panel: working-tree changes, diffs, staging,
// commit and remote synchronisation. Each runs git in the project folder.
#include <string>

#include "core/command_result.h"

namespace nodara::git {

CommandResult git_get_changes(const std::string& path);
CommandResult git_get_diff(const std::string& path, const std::string& file);
CommandResult git_get_staged_diff(const std::string& path);
CommandResult git_stage_file(const std::string& path, const std::string& file);
CommandResult git_unstage_file(const std::string& path, const std::string& file);
CommandResult git_discard_file(const std::string& path, const std::string& file);

CommandResult git_commit(const std::string& path, const std::string& message);
CommandResult git_push(const std::string& path);
CommandResult git_pull(const std::string& path);
CommandResult git_fetch(const std::string& path);
CommandResult git_get_current_branch(const std::string& path);
CommandResult git_get_sync_status(const std::string& path);

}  // namespace nodara::git
