/*
 * Finds this user's processes tied to a project folder and can end them. processes_in checks the
 * path with the folder guard, lists the processes, builds the folder's spellings and drops this
 * process's own family. It keeps each process whose command line names a spelling or whose working
 * folder lies inside one. Ending asks every target to stop, waits, forces any survivor, waits
 * again and reports which ones ended.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "platform/fs_path.h"
#include "platform/link_query.h"
#include "platform/process_list.h"
#include "projects/folder_guard.h"
#include "runner/runner_commands.h"

namespace nodara::runner {
namespace {

namespace fs = std::filesystem;

// Both waits use this value, so ending can take about four seconds.
constexpr auto kEndGrace = std::chrono::seconds(2);

std::string folded(std::string text) {
  if constexpr (platform::kCaseInsensitivePaths) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return text;
}

bool is_separator(char c) { return c == '/' || c == static_cast<char>(fs::path::preferred_separator); }

// The folder's spellings a process may show: as given (normalised) and with links resolved.
std::vector<std::string> folder_forms(const std::string& path) {
  fs::path given = platform::path_from_utf8(path).lexically_normal();
  // Drops a trailing separator, since /a/b/ stays /a/b/ after normalising, with an empty filename.
  if (!given.has_filename() && given.has_relative_path()) given = given.parent_path();
  std::vector<std::string> forms{folded(platform::path_to_utf8(given))};
  std::error_code ec;
  fs::path resolved = platform::resolved_path(given, ec);
  if (!ec) {
    std::string text = folded(platform::path_to_utf8(resolved.lexically_normal()));
    while (text.size() > 1 && is_separator(text.back())) text.pop_back();
    // The resolved spelling is added only when it differs, so the list never holds the same
    // spelling twice.
    if (text != forms.front()) forms.push_back(text);
  }
  return forms;
}

// Whether `text` names the folder or something inside it: the folder's path
// followed by its end, a separator, or a character that ends an argument.
bool names_folder(const std::string& text, const std::string& folder) {
  // Each occurrence is tried because an early one may be the prefix of a longer name. For /p in
  // "/pp /p/x", the hit at 0 is followed by p and fails; the hit at 4 is followed by / and
  // matches.
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
    const std::size_t end = at + folder.size();
    if (end == text.size()) return true;
    const char next = text[end];
    // Any other following character means a different name, so /p2 does not name /p.
    if (is_separator(next) || next == ' ' || next == '"' || next == '\'' || next == ';' || next == ',' || next == ':')
      return true;
  }
  return false;
}

bool inside(const fs::path& cwd, const std::string& folder) {
  const std::string text = folded(platform::path_to_utf8(cwd.lexically_normal()));
  // The prefix must end at a separator, so /work/app2 is not inside /work/app.
  return text == folder || (text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0 &&
                            is_separator(text[folder.size()]));
}

// This process, everything it started (the shell plug-in tracks those itself)
// and everything that started it (the terminal the app was launched from may
// well sit in a project folder).
std::set<int> own_family(const std::vector<platform::ProcessInfo>& all) {
  const int self = platform::current_process_id();
  std::map<int, int> parent;
  for (const auto& p : all) parent[p.pid] = p.parent_pid;
  std::set<int> family{self};
  // Walks up the ancestors. A pid of 0 or less, a pid already seen, or the 4096-step cap ends the
  // walk, so a parent cycle cannot loop.
  for (int pid = self, steps = 0; parent.count(pid) && steps < 4096; ++steps) {
    pid = parent[pid];
    if (pid <= 0 || !family.insert(pid).second) break;
  }
  for (const auto& p : all) {
    // Each process climbs its parents until it reaches this process, an unknown or self-parented
    // pid, a non-positive pid or the cap. A process that reaches this process joins as a
    // descendant.
    for (int pid = p.pid, steps = 0; pid > 0 && steps < 4096; ++steps) {
      if (pid == self) {
        family.insert(p.pid);
        break;
      }
      auto up = parent.find(pid);
      if (up == parent.end() || up->second == pid) break;
      pid = up->second;
    }
  }
  return family;
}

Json describe(const platform::ProcessInfo& p) {
  return Json{{"pid", p.pid},
              {"name", p.name},
              {"command_line", p.command_line},
              {"cwd", p.cwd ? Json(platform::path_to_utf8(*p.cwd)) : Json(nullptr)}};
}

std::variant<std::vector<platform::ProcessInfo>, std::string> processes_in(const std::string& path, const char* action) {
  if (!platform::usable_as_path(path)) return "Refusing to " + std::string(action) + " for '" + path + "': the path must be absolute";
  if (auto unsafe = projects::unsafe_project_folder(path))
    return "Refusing to " + std::string(action) + " for '" + path + "': " + *unsafe;
  auto listed = platform::list_user_processes();
  if (auto* reason = std::get_if<std::string>(&listed)) return "Cannot list processes: " + *reason;
  const auto& all = std::get<std::vector<platform::ProcessInfo>>(listed);
  const auto forms = folder_forms(path);
  const auto family = own_family(all);
  std::vector<platform::ProcessInfo> found;
  for (const auto& p : all) {
    // These are skipped before any matching, whatever their command line says.
    if (family.count(p.pid)) continue;
    // Folded like the forms, so case-insensitive platforms match regardless of case.
    const std::string line = folded(p.command_line);
    const bool matches = std::any_of(forms.begin(), forms.end(), [&](const std::string& folder) {
      return names_folder(line, folder) || (p.cwd && inside(*p.cwd, folder));
    });
    if (matches) found.push_back(p);
  }
  return found;
}

}  // namespace

CommandResult find_project_processes(const std::string& path) {
  auto found = processes_in(path, "search processes");
  if (auto* error = std::get_if<std::string>(&found)) return CommandResult::error(*error);
  Json list = Json::array();
  for (const auto& p : std::get<std::vector<platform::ProcessInfo>>(found)) list.push_back(describe(p));
  return CommandResult::value(std::move(list));
}

CommandResult end_project_processes(const std::string& path) {
  auto found = processes_in(path, "end processes");
  if (auto* error = std::get_if<std::string>(&found)) return CommandResult::error(*error);
  const auto& targets = std::get<std::vector<platform::ProcessInfo>>(found);
  // Every target is asked before any wait begins, so all of them share a single grace period.
  for (const auto& p : targets) platform::end_process(p.pid, /*force=*/false);
  auto running = [&] {
    return std::any_of(targets.begin(), targets.end(), [](const auto& p) { return platform::process_running(p.pid); });
  };
  const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
  while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const auto& p : targets) {
    // Only the survivors are forced.
    if (platform::process_running(p.pid)) platform::end_process(p.pid, /*force=*/true);
  }
  // SIGKILL cannot be refused; give the system a moment to carry it out before answering.
  const auto killed_by = std::chrono::steady_clock::now() + kEndGrace;
  while (running() && std::chrono::steady_clock::now() < killed_by) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Json list = Json::array();
  for (const auto& p : targets) {
    Json entry = describe(p);
    // Checked after both waits, so a process that outlived the forced end is reported with ended
    // false.
    entry["ended"] = !platform::process_running(p.pid);
    list.push_back(std::move(entry));
  }
  return CommandResult::value(std::move(list));
}

}  // namespace nodara::runner
