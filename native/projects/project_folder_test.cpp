#include <gmock/gmock.h>

#include "projects/project_commands.h"
#include "testing/command_test_support.h"

namespace nodara::projects {
namespace {

namespace fs = std::filesystem;
using testing_support::git;
using testing_support::TempDir;
using testing_support::value_of;

class Remote : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::isolate_git_environment(); }
  void SetUp() override {
    if (!platform::find_program("git")) GTEST_SKIP() << "git is not installed";
  }
  TempDir root{"remote"};
};

TEST_F(Remote, AnswersTheOriginUrlTrimmed) {
  git(root.path(), {"init", "repo"});
  git(root / "repo", {"remote", "add", "origin", "https://host/team/app.git"});
  EXPECT_EQ(value_of(get_git_remote((root / "repo").string())), "https://host/team/app.git");
}

TEST_F(Remote, NullForNoOriginAPlainFolderAndAMissingPath) {
  git(root.path(), {"init", "repo"});
  root.make("plain/");
  for (const char* sub : {"repo", "plain", "missing"}) {
    EXPECT_EQ(value_of(get_git_remote((root / sub).string())), nullptr) << sub;
  }
}

class FolderDeletion : public ::testing::Test {
 protected:
  TempDir root{"delete"};
};

TEST_F(FolderDeletion, AMissingPathSucceeds) {
  EXPECT_EQ(value_of(delete_project_folder((root / "missing").string())), nullptr);
}

// Wine opens the host's links as their targets and cannot remove them: there
// the deletion must fail, and never reach the target.
void expect_deleted_unless_wine(const CommandResult& result, const fs::path& project) {
  if (testing_support::running_under_wine()) {
    EXPECT_THAT(testing_support::error_of(result), ::testing::StartsWith("Failed to delete '" + project.string() + "': "));
    return;
  }
  EXPECT_EQ(value_of(result), nullptr);
  std::error_code ec;
  EXPECT_FALSE(fs::exists(fs::symlink_status(project, ec)));
}

TEST_F(FolderDeletion, RemovesReadOnlyFilesAndFolders) {
  root.make("project/src/main.c");
  const fs::path ro_file = root.make("project/.git/objects/ab/cdef", "object");
  fs::permissions(ro_file, fs::perms::owner_read);
  fs::permissions(ro_file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(value_of(delete_project_folder((root / "project").string())), nullptr);
  EXPECT_FALSE(fs::exists(root / "project"));
  EXPECT_TRUE(fs::exists(root.path()));
}

TEST_F(FolderDeletion, RemovesOnlyTheLinksToOutside) {
  root.make("project/src/main.c");
  const fs::path outside = root.make("outside/keep.txt", "keep");
  ASSERT_TRUE(testing_support::make_link(root / "outside", root / "project" / "linked-folder", true));
  ASSERT_TRUE(testing_support::make_link(outside, root / "project" / "src" / "linked-file", false));

  expect_deleted_unless_wine(delete_project_folder((root / "project").string()), root / "project");
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}

TEST_F(FolderDeletion, AProjectPathThatIsALinkLosesOnlyTheLink) {
  const fs::path outside = root.make("outside/keep.txt", "keep");
  ASSERT_TRUE(testing_support::make_link(root / "outside", root / "project", true));
  expect_deleted_unless_wine(delete_project_folder((root / "project").string()), root / "project");
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}

}  // namespace
}  // namespace nodara::projects
