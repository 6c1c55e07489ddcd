#include <windows.h>

#include <string_view>

#include "platform/launch.h"
#include "platform/utf8_path.h"

namespace nodara::platform {
namespace {

// The variable's value as UTF-8, or nothing when unset or not valid Unicode.
std::optional<std::string> env_utf8(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got);
  return path_to_utf8_exact(std::filesystem::path(value));
}

// "cmd /c" parses its command line again: an argument the process facility
// leaves unquoted gets its metacharacters caret-escaped, so a path or address
// holding "&" or "|" cannot start a second command. A double quote would end
// the facility's quoting early and is refused.
std::optional<std::string> for_cmd(const std::string& arg) {
  if (arg.find_first_of("\"\r\n") != std::string::npos) return std::nullopt;
  if (arg.empty() || arg.find_first_of(" \t\v") != std::string::npos) return arg;  // quoted: literal inside
  std::string out;
  for (char c : arg) {
    if (std::string_view("&|<>^()%!").find(c) != std::string_view::npos) out += '^';
    out += c;
  }
  return out;
}

ProcessError unsafe_for_cmd() { return ProcessError{"argument cannot be passed safely to cmd"}; }

}  // namespace

bool program_on_path(const std::string& name) {
  auto result = run_process("cmd", {"/c", "where", name});
  auto* out = std::get_if<ProcessOutput>(&result);
  return out && out->exit_code == 0;
}

std::optional<ProcessError> launch_program_on_path(const std::string& name, const std::string& folder) {
  const auto arg = for_cmd(folder);
  if (!arg) return unsafe_for_cmd();
  return spawn_detached("cmd", {"/c", name, *arg});
}

// The process facility runs a ".cmd" file through the command interpreter with safe quoting.
std::optional<ProcessError> launch_program_file(const std::filesystem::path& program, const std::string& folder) {
  return spawn_detached(path_to_utf8(program), {folder});
}

std::optional<ProcessError> open_terminal(const std::string& folder) {
  const auto arg = for_cmd(folder);
  if (!arg) return unsafe_for_cmd();
  return spawn_detached("cmd", {"/c", "start", "", "/D", *arg, "cmd"});
}

std::optional<ProcessError> open_with_default_handler(const std::string& target) {
  const auto arg = for_cmd(target);
  if (!arg) return unsafe_for_cmd();
  return spawn_detached("cmd", {"/c", "start", "", *arg});
}

std::vector<std::filesystem::path> ide_install_candidates(IdeFamily family) {
  const auto local = env_utf8(L"LOCALAPPDATA");
  const auto program_files = env_utf8(L"ProgramFiles");
  const auto program_files_x86 = env_utf8(L"ProgramFiles(x86)");
  std::vector<std::filesystem::path> out;
  auto add = [&out](const std::optional<std::string>& base, const char* tail) {
    if (base) out.push_back(path_from_utf8(*base + tail));
  };
  if (family == IdeFamily::Antigravity2) {
    add(local, "\\Programs\\Antigravity\\Antigravity.exe");
    add(local, "\\Programs\\Antigravity 2\\Antigravity.exe");
    add(program_files, "\\Antigravity\\Antigravity.exe");
    add(program_files, "\\Antigravity 2\\Antigravity.exe");
    add(program_files_x86, "\\Antigravity\\Antigravity.exe");
  } else {
    add(local, "\\Programs\\Antigravity IDE\\bin\\antigravity-ide.cmd");
    add(local, "\\Programs\\Antigravity IDE\\Antigravity IDE.exe");
    add(program_files, "\\Antigravity IDE\\bin\\antigravity-ide.cmd");
    add(program_files, "\\Antigravity IDE\\Antigravity IDE.exe");
  }
  return out;
}

}  // namespace nodara::platform
