#pragma once
// Read-only questions the project store asks about a workspace folder and its projects.
#include "core/command_result.h"

#include <string>
#include <string_view>

namespace nodara::workspace {

// Names of the visible direct sub-folders (no dot folders, no links), sorted by UTF-8 bytes.
CommandResult scan_workspace(const std::string& path);

// True for a folder holding at least one entry.
bool is_project_cloned(const std::string& path);

// "tauri", "angular", "react", "node", "dotnet", "docker", "go", "static" or "unknown".
std::string detect_project_stack(const std::string& path);

struct GitSummary {
  bool is_dirty = false;    // a tracked file changed in the working tree or the index
  bool needs_push = false;  // the branch is ahead of its upstream
};

// Reads `git status --porcelain=v1 -b` output.
GitSummary parse_git_status(std::string_view porcelain);

// Both false whenever git cannot answer (missing folder, not a repository, no git).
GitSummary check_git_status(const std::string& path);

}  // namespace nodara::workspace
