/*
 * Summarises a git working folder as two flags: is_dirty for changes to tracked files, and
 * needs_push for local commits ahead of the upstream. check_git_status runs `git status
 * --porcelain=v1 -b` in the folder and parses its output. An unusable path, a missing folder, or a
 * git run that fails or cannot start gives a default summary.
 */
#include "platform/fs_path.h"
#include "platform/process.h"
#include "workspace/workspace_commands.h"

#include <system_error>

namespace nodara::workspace {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

GitSummary parse_git_status(std::string_view porcelain) {
  GitSummary summary;
  std::size_t start = 0;
  // Stops early once both flags are set, since later lines cannot change the answer.
  while (start < porcelain.size() && !(summary.is_dirty && summary.needs_push)) {
    std::size_t end = porcelain.find('\n', start);
    if (end == std::string_view::npos) end = porcelain.size();
    std::string_view line = porcelain.substr(start, end - start);
    // CRLF output is trimmed, so a "\r"-only line counts as blank.
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;

    if (line.starts_with("##")) {
      // Only the branch header sets needs_push: "[ahead 2]" and "[ahead 1, behind 3]" match, while
      // "[behind 3]" and "[aheadx]" do not.
      if (line.find("[ahead ") != std::string_view::npos) summary.needs_push = true;
    } else if (line.starts_with("??") || line.starts_with("!!")) {
      // untracked and ignored files are not work to save
    } else if (!is_blank(line)) {
      summary.is_dirty = true;
    }
  }
  return summary;
}

GitSummary check_git_status(const std::string& path) {
  if (!platform::usable_as_path(path)) return {};
  const auto folder = platform::path_from_utf8(path);
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  if (ec || !std::filesystem::exists(status)) return {};

  platform::ProcessOptions options;
  options.cwd = folder;
  const auto run = platform::run_process("git", {"status", "--porcelain=v1", "-b"}, options);
  const auto* output = std::get_if<platform::ProcessOutput>(&run);
  if (output == nullptr || output->exit_code != 0) return {};
  return parse_git_status(output->stdout_text);
}

}  // namespace nodara::workspace
