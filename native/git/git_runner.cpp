/*
 * Starts git through the platform process runner in the project folder and maps the result.
 * run_git collects either a start failure or the exit code with both outputs; folder_check and
 * failure_of turn these into command errors.
 */
#include "git/git_runner.h"

#include "platform/file_query.h"
#include "platform/process.h"
#include "platform/fs_path.h"

namespace nodara::git {

GitOutcome run_git(const std::string& path, const std::vector<std::string>& args) {
  platform::ProcessOptions options;
  options.cwd = platform::path_from_utf8(path);
  GitOutcome outcome;
  auto result = platform::run_process("git", args, options);
  if (auto* failure = std::get_if<platform::ProcessError>(&result)) {
    // Only start_failure is set here; exit_code stays -1 and both outputs stay empty.
    outcome.start_failure = failure->reason;
    return outcome;
  }
  auto& output = std::get<platform::ProcessOutput>(result);
  outcome.exit_code = output.exit_code;
  outcome.out = std::move(output.stdout_text);
  outcome.err = std::move(output.stderr_text);
  return outcome;
}

std::optional<CommandResult> folder_check(const std::string& path) {
  if (!platform::metadata_readable(platform::path_from_utf8(path))) return CommandResult::error("Path does not exist");
  return std::nullopt;
}

std::optional<CommandResult> failure_of(const GitOutcome& outcome, const std::string& sub) {
  // A start failure is checked before the exit code, which is still -1 in that case.
  if (outcome.start_failure) return CommandResult::error("Failed to execute git " + sub + ": " + *outcome.start_failure);
  if (outcome.exit_code != 0) return CommandResult::error(outcome.err);
  return std::nullopt;
}

}  // namespace nodara::git
