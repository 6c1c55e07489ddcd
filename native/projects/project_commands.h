#pragma once
// Bringing a project's repository onto the machine, asking for its origin,
// and removing its folder.
#include <optional>
#include <string>

#include "core/command_result.h"

namespace nodara::projects {

// The folder name a clone of this URL gets; nothing when none can be derived.
std::optional<std::string> project_name_from_url(const std::string& repo_url);

CommandResult clone_repo(const std::string& repo_url, const std::string& base_path);
CommandResult get_git_remote(const std::string& path);
CommandResult delete_project_folder(const std::string& path);

}  // namespace nodara::projects
