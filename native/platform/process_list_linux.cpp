// The user's processes from /proc: owner from the entry's uid, the parent and
// state from stat, the arguments from cmdline (NUL-separated), cwd from the link.
#include "platform/process_list.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace nodara::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through a stream rather than by its size; nullopt when it cannot be opened,
// as when the process ended after the listing.
std::optional<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "pid (comm) state ppid …": comm may hold blanks and parentheses, so read from the last ')'.
bool read_stat(const fs::path& dir, ProcessInfo& info, char& state) {
  auto stat = read_whole(dir / "stat");
  if (!stat) return false;
  auto open = stat->find('(');
  auto close = stat->rfind(')');
  // Bounds check for the two reads below: in "1 (sh) S 0" the ')' is at 5, the state at 7 (close +
  // 2) and the parent pid starts at 9 (close + 4).
  if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > stat->size()) return false;
  info.name = utf8_lossy(std::string_view(*stat).substr(open + 1, close - open - 1));
  state = (*stat)[close + 2];
  try {
    // stoi stops at the blank after the parent pid; a parse failure drops the entry like an
    // unreadable one.
    info.parent_pid = std::stoi(stat->substr(close + 4));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

std::variant<std::vector<ProcessInfo>, std::string> list_user_processes() {
  std::error_code ec;
  fs::directory_iterator it("/proc", ec);
  if (ec) return os_error_reason(ec);
  const uid_t me = getuid();
  std::vector<ProcessInfo> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only all-digit names are process folders; the rest of /proc is skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat owner {};
    // The folder's owner uid decides whether the process is ours.
    if (::stat(it->path().c_str(), &owner) != 0 || owner.st_uid != me) continue;
    ProcessInfo info;
    info.pid = std::stoi(name);
    char state = '?';
    if (!read_stat(it->path(), info, state) || state == 'Z') continue;  // gone, or a zombie waiting to be reaped
    // Arguments are NUL-terminated, so ls\0-l\0 yields "ls" and "-l" and the loop ends on the
    // empty rest without adding an empty argument; an unreadable cmdline leaves both argument
    // fields empty.
    if (auto cmdline = read_whole(it->path() / "cmdline")) {
      std::string_view rest(*cmdline);
      while (!rest.empty()) {
        auto end = rest.find('\0');
        info.arguments.push_back(utf8_lossy(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      for (const auto& argument : info.arguments) {
        if (!info.command_line.empty()) info.command_line += ' ';
        info.command_line += argument;
      }
    }
    std::error_code link_ec;
    // A link that cannot be read leaves cwd unset; the entry is still kept.
    auto cwd = fs::read_symlink(it->path() / "cwd", link_ec);
    if (!link_ec) info.cwd = cwd;
    found.push_back(std::move(info));
  }
  return found;
}

int current_process_id() { return static_cast<int>(getpid()); }

std::optional<std::string> end_process(int pid, bool force) {
  if (pid <= 0) return std::string("not a process id");
  // ESRCH means the pid no longer exists, which counts as done.
  if (::kill(pid, force ? SIGKILL : SIGTERM) != 0 && errno != ESRCH) return os_error_reason(errno);
  return std::nullopt;
}

bool process_running(int pid) {
  // An unreadable stat means the process is gone; otherwise the state letter after the last ')'
  // decides, with 'Z' counting as not running.
  auto stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
}

}  // namespace nodara::platform
