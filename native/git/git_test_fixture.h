#pragma once
// A project clone with a real upstream: a local bare repository reached by a file:// URL.
#include "testing/command_test_support.h"

namespace nodara::git {

class GitRepoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::isolate_git_environment(); }

  void SetUp() override {
    using testing_support::git;
    git(root.path(), {"init", "--bare", "upstream.git"});
    git(root.path(), {"clone", upstream_url(), "work"});
    root.make("work/a.txt", "one\n");
    git(work(), {"add", "a.txt"});
    git(work(), {"commit", "-m", "first"});
    git(work(), {"push", "-u", "origin", "main"});
  }

  std::string upstream_url() const { return "file://" + (root.path() / "upstream.git").string(); }
  std::filesystem::path work() const { return root.path() / "work"; }
  std::string work_path() const { return work().string(); }

  // A commit of one new file in `repo`.
  void commit_file(const std::filesystem::path& repo, const std::string& name) {
    std::ofstream(repo / name) << name << "\n";
    testing_support::git(repo, {"add", "--", name});
    testing_support::git(repo, {"commit", "-m", "add " + name});
  }

  testing_support::TempDir root{"git"};
};

}  // namespace nodara::git
