#pragma once
// What the project runner needs from the system beyond starting programs:
// finding a project's files by name, finding (and ending) the processes an
// earlier run left behind inside a project folder, the user's SSH key for
// tunnels, and what the sweeper needs: the tools that are installed and a
// temporary-folder clean-up that spares what is not the user's to remove.
#include <string>
#include <string_view>

#include "core/command_result.h"

namespace nodara::runner {

// Files below `path` (any depth, links not followed) whose name matches
// `pattern` ("*" any run of characters, "?" one): absolute paths, a folder's
// files before its subfolders, each in name order.
CommandResult find_files_by_pattern(const std::string& path, const std::string& pattern);

// This user's processes whose command line names the folder or whose working
// folder lies inside it — never this process, what it started, or what started it.
CommandResult find_project_processes(const std::string& path);

// Ends what find_project_processes finds (SIGTERM, SIGKILL after 2 s) and
// answers them, each with whether it has ended.
CommandResult end_project_processes(const std::string& path);

// Makes sure ~/.ssh/id_ed25519 exists, generating it without a passphrase
// with ssh-keygen when missing.
CommandResult ensure_ssh_key();

// Which of the comma-separated program names are found on PATH (in the order
// given); a name that is not a bare program name is refused.
CommandResult find_programs(const std::string& names);

// Clears the user's temporary folder of what is safe to remove (Linux: this
// user's own regular files not modified for a day; Windows: every file and
// emptied subfolder not in use) and answers what it freed. Never fails: what
// cannot be removed is counted and left.
CommandResult clean_temp_files();

// Glob matching of one file name; exposed for tests.
bool name_matches(std::string_view name, std::string_view pattern);

}  // namespace nodara::runner
