#pragma once
// Real folders and real git repositories for the workspace tests.
#include "platform/process.h"
#include "testing/command_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nodara::workspace::test_support {

namespace fs = std::filesystem;

using testing_support::TempDir;

// Runs git with a fixed identity and no user or system configuration.
inline std::string git(const fs::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> full = {"-c", "user.name=Nodara Test", "-c", "user.email=test@nodara.invalid",
                                   "-c", "init.defaultBranch=main", "-c", "core.autocrlf=false"};
  full.insert(full.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.cwd = cwd;
  options.extra_env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  auto result = platform::run_process("git", full, options);
  if (auto* error = std::get_if<platform::ProcessError>(&result)) {
    ADD_FAILURE() << "git could not start: " << error->reason;
    return {};
  }
  const auto& out = std::get<platform::ProcessOutput>(result);
  EXPECT_EQ(out.exit_code, 0) << "git " << args.front() << ": " << out.stderr_text;
  return out.stdout_text;
}

}  // namespace nodara::workspace::test_support
