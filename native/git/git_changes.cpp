/*
 * Runs git in the project folder to list changes, show diffs, stage, unstage and discard.
 * git_get_changes splits git's porcelain status into lines and drops untracked entries that are
 * repositories themselves; to check each name it first undoes git's C-style quoting. The other
 * commands go through simple, which can refuse a missing folder first, turns a failed start or a
 * non-zero exit into an error, and otherwise returns git's output or a fixed message. Discarding
 * may need two git runs: checkout, then clean when checkout fails.
 */
#include <filesystem>
#include <optional>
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

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// git's porcelain output puts a path with blanks, quotes, backslashes or (core.quotePath) non-ASCII
// bytes in C-style quotes. Gives the path's bytes, or nothing when `s` is not such a quoted text.
std::optional<std::string> unquote_c_style(std::string_view s) {
  // Example: "caf\303\251" becomes caf followed by the bytes 0xC3 and 0xA9; an unescaped quote
  // inside, a trailing backslash or an escape that is neither a known letter nor three octal
  // digits gives nothing.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  const std::string_view body = s.substr(1, s.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: {
        // A byte as three octal digits, at most \377.
        if (i + 2 >= body.size() || body[i] > '3' || !is_octal_digit(body[i]) || !is_octal_digit(body[i + 1]) ||
            !is_octal_digit(body[i + 2]))
          return std::nullopt;
        // Allowing at most 3 as the first digit keeps the value within one byte; the digits are
        // weighted 64, 8 and 1, so 251 gives 2*64 + 5*8 + 1 = 169.
        out += static_cast<char>(((body[i] - '0') << 6) | ((body[i + 1] - '0') << 3) | (body[i + 2] - '0'));
        i += 2;
      }
    }
  }
  return out;
}

// An untracked folder that is itself a repository (a nested clone) is not a change of this project.
// Only the check reads the unquoted name; the line itself stays as git wrote it.
bool is_nested_repository(const std::string& path, std::string_view line) {
  if (line.size() <= 2 || line.substr(0, 3) != "?? ") return false;
  const std::string_view rest = trim(line.substr(3));
  // A name that is not quoted is used exactly as git printed it, so a plain "nested/" is joined to
  // the project path directly.
  const std::string name = unquote_c_style(rest).value_or(std::string(rest));
  const fs::path dir = platform::path_from_utf8(path) / platform::path_from_utf8(name);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  // symlink_status finds a .git file as well as a .git folder and does not follow a link; any file
  // system error counts as no repository.
  return fs::exists(fs::symlink_status(dir / ".git", ec));
}

CommandResult simple(const std::string& path, const std::vector<std::string>& args, const std::string& sub,
                     bool check, const std::string& success) {
  // Only commands with check set refuse a missing folder up front; for the others git cannot start
  // there, and failure_of reports that as a start failure.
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
    // A trailing CR is removed only from a line that ended with a newline; empty lines between
    // other lines are kept, and the final newline adds no empty line.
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
  // --force stages files that .gitignore would otherwise leave out, and "--" keeps a name with a
  // leading dash a path.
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
