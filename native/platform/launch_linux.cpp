/*
 * Linux versions of the launch functions, each handing the start to spawn_detached or find_program
 * without waiting. open_terminal passes the folder as working directory and tries
 * x-terminal-emulator, then $TERMINAL. ide_install_candidates builds per-user paths from
 * XDG_DATA_HOME or HOME before fixed system folders.
 */
#include <cstdlib>

#include "platform/launch.h"

namespace nodara::platform {
namespace {

// An unset variable and one set to empty text both give empty text, which callers treat as absent.
std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool program_on_path(const std::string& name) { return find_program(name).has_value(); }

std::optional<ProcessError> launch_program_on_path(const std::string& name, const std::string& folder) {
  return spawn_detached(name, {folder});
}

std::optional<ProcessError> launch_program_file(const std::filesystem::path& program, const std::string& folder) {
  return spawn_detached(program.string(), {folder});
}

std::optional<ProcessError> open_terminal(const std::string& folder) {
  ProcessOptions options;
  options.cwd = std::filesystem::path(folder);
  auto failure = spawn_detached("x-terminal-emulator", {}, options);
  if (!failure) return std::nullopt;
  const std::string fallback = env_or_empty("TERMINAL");
  // With $TERMINAL unset or empty, the caller gets the first launcher's failure.
  if (fallback.empty()) return failure;
  return spawn_detached(fallback, {}, options);
}

std::optional<ProcessError> open_with_default_handler(const std::string& target) {
  return spawn_detached("xdg-open", {target});
}

// The Linux counterparts of the per-user, then system-wide install folders.
std::vector<std::filesystem::path> ide_install_candidates(IdeFamily family) {
  std::vector<std::filesystem::path> out;
  std::string user_data = env_or_empty("XDG_DATA_HOME");
  // HOME=/home/u with XDG_DATA_HOME unset gives /home/u/.local/share; with both unset, user_data
  // stays empty.
  if (user_data.empty() && !env_or_empty("HOME").empty()) user_data = env_or_empty("HOME") + "/.local/share";
  auto add = [&out](const std::string& base, const char* tail) {
    // Empty bases are skipped, so without either variable only the /opt and /usr/share candidates
    // remain.
    if (!base.empty()) out.emplace_back(base + tail);
  };
  if (family == IdeFamily::Antigravity2) {
    add(user_data, "/Antigravity/antigravity");
    add(user_data, "/Antigravity 2/antigravity");
    add("/opt", "/Antigravity/antigravity");
    add("/opt", "/Antigravity 2/antigravity");
    add("/usr/share", "/antigravity/antigravity");
  } else {
    add(user_data, "/Antigravity IDE/bin/antigravity-ide");
    add(user_data, "/Antigravity IDE/antigravity-ide");
    add("/opt", "/Antigravity IDE/bin/antigravity-ide");
    add("/opt", "/Antigravity IDE/antigravity-ide");
  }
  return out;
}

}  // namespace nodara::platform
