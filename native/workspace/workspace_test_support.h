#pragma once
// Real folders and real git repositories for the workspace tests.
#include "platform/fs_path.h"
#include "platform/process.h"
#include "platform/remove_tree.h"
#include "testing/os_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nodara::workspace::test_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("nodara-ws-" + std::to_string(testing_support::process_id()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
#ifdef _WIN32
    // MinGW's remove_all walks into folder links; this never leaves the tree.
    platform::remove_tree(path_);
#else
    std::error_code ec;
    fs::remove_all(path_, ec);
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // "a/b/" makes a folder, anything else a file (with its parents).
  fs::path make(const std::string& relative, const std::string& content = "x") const {
    const fs::path p = path_ / platform::path_from_utf8(relative);
    if (!relative.empty() && relative.back() == '/') {
      fs::create_directories(p);
    } else {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << content;
    }
    return p;
  }

 private:
  fs::path path_;
};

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
