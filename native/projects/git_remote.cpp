/*
 * Answers the origin URL of the repository at a folder by running git config inside that folder,
 * trimmed of surrounding whitespace.
 */
#include "platform/file_query.h"
#include "platform/process.h"
#include "platform/fs_path.h"
#include "projects/project_commands.h"

namespace nodara::projects {

// Never fails: no folder, no repository or no origin all answer null.
CommandResult get_git_remote(const std::string& path) {
  const auto folder = platform::path_from_utf8(path);
  if (!platform::metadata_readable(folder)) return CommandResult::value(nullptr);
  platform::ProcessOptions options;
  options.cwd = folder;
  // --get exits non-zero when the key is unset, which leads to the null answer below.
  auto result = platform::run_process("git", {"config", "--get", "remote.origin.url"}, options);
  const auto* output = std::get_if<platform::ProcessOutput>(&result);
  if (!output || output->exit_code != 0) return CommandResult::value(nullptr);
  const std::string& text = output->stdout_text;
  const auto ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  // Output that is only whitespace also answers null.
  if (b == std::string::npos) return CommandResult::value(nullptr);
  return CommandResult::value(text.substr(b, text.find_last_not_of(ws) - b + 1));
}

}  // namespace nodara::projects
