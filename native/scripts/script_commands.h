#pragma once
// A project's own automations: PowerShell (.ps1) and shell (.sh) scripts in {project}/.nodara/scripts
// and the tasks file {project}/.nodara/tasks.json. Stored and read, never run
// or parsed here.
#include <string>

#include "core/command_result.h"

namespace nodara::scripts {

CommandResult list_script_files(const std::string& path);
CommandResult read_script_file(const std::string& project_path, const std::string& script_path);
CommandResult create_script_file(const std::string& path, const std::string& filename, const std::string& content);
CommandResult delete_script_file(const std::string& project_path, const std::string& script_path);
CommandResult read_absolute_file(const std::string& path);
CommandResult read_tasks_json(const std::string& path);
CommandResult write_tasks_json(const std::string& path, const std::string& content);

}  // namespace nodara::scripts
