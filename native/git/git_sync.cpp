/*
 * Runs the git subcommands for commit, push, pull, fetch, current branch and sync status, each
 * through run_git in the project folder. The four fixed-answer commands go through fixed_text,
 * which may first refuse a bad folder with folder_check. It turns a failed run into an error
 * through failure_of and otherwise answers a fixed text, so git's own output is dropped. Current
 * branch and sync status read git's standard output instead. The sync status falls back to [0, 0]
 * whenever no upstream exists or the counts cannot be read.
 */
#include <charconv>
#include <cstdint>
#include <sstream>

#include "git/git_commands.h"
#include "git/git_runner.h"

namespace nodara::git {
namespace {

// check chooses whether folder_check runs first; push and pull pass false, so a missing folder
// reaches run_git and is reported through failure_of.
CommandResult fixed_text(const std::string& path, const std::vector<std::string>& args, const std::string& sub,
                         bool check, const char* success) {
  if (check) {
    if (auto refused = folder_check(path)) return *refused;
  }
  const GitOutcome outcome = run_git(path, args);
  // sub names the subcommand in failure_of's message, as in "Failed to execute git commit: ...".
  if (auto failure = failure_of(outcome, sub)) return *failure;
  return CommandResult::value(success);
}

// Blank-only input gives an empty string; otherwise the span from the first to the last non-blank
// character is kept, so "main\n" gives "main".
std::string trim(const std::string& s) {
  const auto ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Unsigned decimal with an optional leading "+"; anything else, or overflow, counts as 0.
std::uint64_t parse_count(std::string piece) {
  if (!piece.empty() && piece.front() == '+') piece.erase(0, 1);
  // Only one '+' is dropped, so "++3", "-3" and "" all give 0 here.
  if (piece.empty() || piece.front() == '+' || piece.front() == '-') return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // A partial parse such as "3x" stops early, and a value above the uint64 range sets ec, so both
  // give 0.
  if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

CommandResult zero_zero() { return CommandResult::value(Json::array({0, 0})); }

}  // namespace

CommandResult git_commit(const std::string& path, const std::string& message) {
  // The message is one argv entry after -m, so text that looks like an option, such as "--amend",
  // is stored as the message.
  return fixed_text(path, {"commit", "-m", message}, "commit", true, "Commit successful");
}

CommandResult git_push(const std::string& path) { return fixed_text(path, {"push"}, "push", false, "Push successful"); }

CommandResult git_pull(const std::string& path) { return fixed_text(path, {"pull"}, "pull", false, "Pull successful"); }

CommandResult git_fetch(const std::string& path) {
  return fixed_text(path, {"fetch", "--quiet"}, "fetch", true, "Fetched successfully");
}

CommandResult git_get_current_branch(const std::string& path) {
  if (auto refused = folder_check(path)) return *refused;
  const GitOutcome outcome = run_git(path, {"branch", "--show-current"});
  if (auto failure = failure_of(outcome, "branch")) return *failure;
  return CommandResult::value(trim(outcome.out));
}

// [ahead, behind]; [0, 0] also stands for "no upstream" and for a count that could not be read.
CommandResult git_get_sync_status(const std::string& path) {
  if (auto refused = folder_check(path)) return *refused;
  // A failed rev-parse of @{u} means no upstream, a detached HEAD or git failing to start, and
  // each of these is answered as [0, 0] rather than as an error.
  if (!run_git(path, {"rev-parse", "--abbrev-ref", "@{u}"}).succeeded()) return zero_zero();
  // With --left-right the first count is commits only on HEAD (ahead) and the second only on the
  // upstream (behind), so output "2\t3" becomes [2, 3].
  const GitOutcome counts = run_git(path, {"rev-list", "--left-right", "--count", "HEAD...@{u}"});
  // Unlike the rev-parse step, a start failure here is an error.
  if (counts.start_failure) return CommandResult::error("Failed to execute git rev-list: " + *counts.start_failure);
  if (counts.exit_code != 0) return zero_zero();
  std::istringstream pieces(trim(counts.out));
  std::vector<std::string> parts;
  for (std::string p; pieces >> p;) parts.push_back(p);
  // Whitespace splitting must give exactly two pieces; anything else counts as unreadable.
  if (parts.size() != 2) return zero_zero();
  return CommandResult::value(Json::array({parse_count(parts[0]), parse_count(parts[1])}));
}

}  // namespace nodara::git
