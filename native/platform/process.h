#pragma once
// The one process facility every native command uses: no shell, the argument
// vector as given, stdin closed, output captured in full and decoded as UTF-8
// (invalid bytes become U+FFFD). On Windows every child gets CREATE_NO_WINDOW.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nodara::platform {

struct ProcessOptions {
  std::optional<std::filesystem::path> cwd;  // unset: inherit the caller's
  std::map<std::string, std::string> extra_env;  // added to (or replacing in) the inherited environment
};

struct ProcessOutput {
  int exit_code = -1;  // -1 when ended by a signal
  std::string stdout_text;  // UTF-8, lossy
  std::string stderr_text;  // UTF-8, lossy
};

// {reason}: the OS description followed by " (os error N)", or "program not found".
struct ProcessError {
  std::string reason;
};

// Runs the program to completion and collects its output. No time limit.
std::variant<ProcessOutput, ProcessError> run_process(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const ProcessOptions& options = {});

// Starts the program and does not wait for it; the child is not reaped by the caller.
std::optional<ProcessError> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                           const ProcessOptions& options = {});

// `program` is a bare name looked up on the caller's PATH (never the child's
// extra_env), or a path used as given; either way a missing one is "program not found".

// Full path of a program found on PATH (the platform's lookup rules), if any.
std::optional<std::filesystem::path> find_program(const std::string& name);

}  // namespace nodara::platform
