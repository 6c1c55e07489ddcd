#pragma once
// Real folders, real git repositories and a controlled environment for the
// command tests (header-only; each test executable includes it).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_result.h"
#include "platform/fs_path.h"
#include "platform/process.h"
#include "platform/remove_tree.h"
#include "testing/os_test_support.h"

namespace nodara::testing_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  explicit TempDir(const std::string& tag = "cmd") {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("nodara-" + tag + "-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
#ifdef _WIN32
    // MinGW's remove_all walks into folder links; this never leaves the tree.
    platform::remove_tree(path_);
    return;
#endif
    std::error_code ec;
    // Tests make read-only folders; give write access back so cleanup succeeds.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& relative) const { return path_ / relative; }

  // "a/b/" makes a folder, anything else a file (with its parents).
  fs::path make(const std::string& relative, const std::string& content = "x") const {
    const fs::path p = path_ / platform::path_from_utf8(relative);
    if (!relative.empty() && relative.back() == '/') {
      fs::create_directories(p);
    } else {
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << content;
    }
    return p;
  }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Commands run git with the inherited environment: give it an identity and no
// user or system configuration, as on a fresh CI machine.
inline void isolate_git_environment() {
  set_env("GIT_CONFIG_NOSYSTEM", "1");
  set_env("GIT_CONFIG_GLOBAL", "/dev/null");
  set_env("GIT_AUTHOR_NAME", "Nodara Test");
  set_env("GIT_AUTHOR_EMAIL", "test@nodara.invalid");
  set_env("GIT_COMMITTER_NAME", "Nodara Test");
  set_env("GIT_COMMITTER_EMAIL", "test@nodara.invalid");
  set_env("GIT_TERMINAL_PROMPT", "0");
}

struct GitResult {
  int code;
  std::string out;
  std::string err;
};

inline GitResult git_run(const fs::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> full = {"-c", "init.defaultBranch=main", "-c", "core.autocrlf=false",
                                   "-c", "protocol.file.allow=always"};
  full.insert(full.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.cwd = cwd;
  auto result = platform::run_process("git", full, options);
  if (auto* error = std::get_if<platform::ProcessError>(&result)) return {-1, "", error->reason};
  const auto& out = std::get<platform::ProcessOutput>(result);
  return {out.exit_code, out.stdout_text, out.stderr_text};
}

// Setup steps must succeed; a failure names the step.
inline std::string git(const fs::path& cwd, const std::vector<std::string>& args) {
  const GitResult r = git_run(cwd, args);
  EXPECT_EQ(r.code, 0) << "git " << args.front() << ": " << r.err;
  return r.out;
}

// Sets a variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
  }
  ~ScopedEnv() {
    if (old_) {
      set_env(name_, *old_);
    } else {
      unset_env(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string error_of(const CommandResult& r) {
  EXPECT_FALSE(r.ok()) << "expected a failure, got " << r.json().dump();
  return r.ok() ? std::string() : r.error_text();
}

inline Json value_of(const CommandResult& r) {
  EXPECT_TRUE(r.ok()) << "expected a value, got error: " << r.error_text();
  return r.ok() ? r.json() : Json();
}

}  // namespace nodara::testing_support
