/*
 * Clones a repository into a folder named after its URL under a base path. The name comes from the
 * URL's last segment. A target that already holds entries is refused before git runs, and git's
 * outcome becomes a command result that answers the target path.
 */
#include <filesystem>

#include "platform/process.h"
#include "platform/fs_path.h"
#include "projects/project_commands.h"

namespace nodara::projects {
namespace {

namespace fs = std::filesystem;

// Answers empty for all-whitespace input; otherwise it answers the text from the first to the last
// non-whitespace character.
std::string trim(const std::string& s) {
  const auto ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool folder_has_entries(const fs::path& target) {
  std::error_code ec;
  fs::directory_iterator it(target, ec);
  return !ec && it != fs::directory_iterator();  // a listing that cannot open is left to git
}

}  // namespace

std::optional<std::string> project_name_from_url(const std::string& repo_url) {
  std::string url = trim(repo_url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  // Cutting at the last '/' or ':' also covers scp-style URLs: git@host:team/app.git gives
  // app.git, then app.
  const auto cut = url.find_last_of("/:");
  std::string name = trim(cut == std::string::npos ? url : url.substr(cut + 1));
  // The suffix match is case-sensitive. A URL ending in /.git leaves an empty name, which is
  // refused below.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".git") == 0) name.resize(name.size() - 4);
  if (name.empty()) return std::nullopt;
  return name;
}

CommandResult clone_repo(const std::string& repo_url, const std::string& base_path) {
  const auto name = project_name_from_url(repo_url);
  if (!name) return CommandResult::error("Could not determine project name from URL: " + repo_url);
  const fs::path target = platform::path_from_utf8(base_path) / platform::path_from_utf8(*name);
  const std::string target_text = platform::path_to_utf8(target);
  // A missing or empty target folder passes, and git creates or fills it.
  if (folder_has_entries(target)) {
    return CommandResult::error("Target directory already exists and is not empty: " + target_text);
  }
  // "--" keeps a URL that starts with "-" from being read as an option.
  auto result = platform::run_process("git", {"clone", "--progress", "--", repo_url, target_text});
  if (auto* failure = std::get_if<platform::ProcessError>(&result)) {
    return CommandResult::error("Failed to spawn git: " + failure->reason);
  }
  const auto& output = std::get<platform::ProcessOutput>(result);
  if (output.exit_code != 0) return CommandResult::error("git clone failed: " + trim(output.stderr_text));
  return CommandResult::value(target_text);
}

}  // namespace nodara::projects
