#pragma once
// The processes of the current user, as the system lists them, and ending one
// of them by pid. Used to find programs an earlier run left behind in a project.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nodara::platform {

struct ProcessInfo {
  int pid = 0;
  int parent_pid = 0;
  std::string name;                      // the program's short name (Linux: comm; Windows: the image name)
  std::vector<std::string> arguments;    // the command line split into arguments, when readable
  std::string command_line;              // the arguments joined by spaces (Windows: the line as given)
  std::optional<std::filesystem::path> cwd;  // working folder, when the system tells it (Linux only)
};

// Every process that belongs to the calling user, this process included; an
// entry that cannot be read in full carries what could be read. Fails with
// the {reason} when the system's list cannot be read at all.
std::variant<std::vector<ProcessInfo>, std::string> list_user_processes();

// The pid of the calling process.
int current_process_id();

// Asks the process to end (SIGTERM; on Windows there is no gentle form, so the
// same as `kill`) or ends it at once (SIGKILL / TerminateProcess). Nothing when
// it was signalled or is already gone; else the {reason}.
std::optional<std::string> end_process(int pid, bool force);

// Whether the pid is still running (a zombie waiting to be reaped is not).
bool process_running(int pid);

}  // namespace nodara::platform
