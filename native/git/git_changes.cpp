#include <filesystem>
#include <string_view>

#include "git/git_commands.h"
#include "git/git_runner.h"
#include "platform/fs_path.h"

namespace nodara::git {
namespace {

namespace fs = std::filesystem;

std::string_view trim(std::string_view s) {
  const auto ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// An untracked folder that is itself a repository (a nested clone) is not a change of this project.
bool is_nested_repository(const std::string& path, std::string_view line) {
  if (line.size() <= 2 || line.substr(0, 3) != "?? ") return false;
  const fs::path dir = platform::path_from_utf8(path) / platform::path_from_utf8(std::string(trim(line.substr(3))));
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  return fs::exists(fs::symlink_status(dir / ".git", ec));
}

CommandResult simple(const std::string& path, const std::vector<std::string>& args, const std::string& sub,
                     bool check, const std::string& success) {
  if (check) {
    if (auto refused = folder_check(path)) return *refused;
  }
  const GitOutcome outcome = run_git(path, args);
  if (auto failure = failure_of(outcome, sub)) return *failure;
  return CommandResult::value(success.empty() ? outcome.out : success);
}

}  // namespace

CommandResult git_get_changes(const std::string& path) {
  const GitOutcome outcome = run_git(path, {"status", "--porcelain"});
  if (auto failure = failure_of(outcome, "status")) return *failure;
  Json lines = Json::array();
  std::string_view rest = outcome.out;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_nested_repository(path, line)) lines.push_back(std::string(line));
  }
  return CommandResult::value(std::move(lines));
}

CommandResult git_get_diff(const std::string& path, const std::string& file) {
  return simple(path, {"diff", "HEAD", "--", file}, "diff", false, "");
}

CommandResult git_get_staged_diff(const std::string& path) {
  return simple(path, {"diff", "--cached"}, "diff", true, "");
}

CommandResult git_stage_file(const std::string& path, const std::string& file) {
  return simple(path, {"add", "--force", "--", file}, "add", true, "Staged " + file);
}

CommandResult git_unstage_file(const std::string& path, const std::string& file) {
  return simple(path, {"restore", "--staged", "--", file}, "restore", true, "Unstaged " + file);
}

CommandResult git_discard_file(const std::string& path, const std::string& file) {
  if (auto refused = folder_check(path)) return *refused;
  const GitOutcome checkout = run_git(path, {"checkout", "--", file});
  if (checkout.start_failure) return CommandResult::error("Failed to execute git checkout: " + *checkout.start_failure);
  if (checkout.exit_code == 0) return CommandResult::value("Discarded " + file);
  // checkout knows no such path: the file is untracked, so delete it from disk.
  const GitOutcome clean = run_git(path, {"clean", "-f", "--", file});
  if (clean.start_failure) return CommandResult::error(checkout.err);
  if (clean.exit_code == 0) return CommandResult::value("Discarded untracked " + file);
  return CommandResult::error(clean.err);
}

}  // namespace nodara::git
