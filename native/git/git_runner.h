#pragma once
// The one way git-backed commands start git: working directory = the project
// folder, no shell, stdin closed, both streams captured in full.
#include <optional>
#include <string>
#include <vector>

#include "core/command_result.h"

namespace nodara::git {

struct GitOutcome {
  std::optional<std::string> start_failure;  // {reason} when git could not be started
  int exit_code = -1;
  std::string out;  // UTF-8, lossy
  std::string err;  // UTF-8, lossy
  bool succeeded() const { return !start_failure && exit_code == 0; }
};

GitOutcome run_git(const std::string& path, const std::vector<std::string>& args);

// "Path does not exist" when nothing can be queried at `path`.
std::optional<CommandResult> folder_check(const std::string& path);

// The usual shape: start failure -> "Failed to execute git {sub}: {reason}",
// non-zero exit -> git's standard error verbatim, otherwise nothing.
std::optional<CommandResult> failure_of(const GitOutcome& outcome, const std::string& sub);

}  // namespace nodara::git
