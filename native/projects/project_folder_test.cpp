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

TEST_F(FolderDeletion, RemovesReadOnlyEntriesAndOnlyTheLinksToOutside) {
  root.make("project/src/main.c");
  const fs::path ro_file = root.make("project/.git/objects/ab/cdef", "object");
  fs::permissions(ro_file, fs::perms::owner_read);
  fs::permissions(ro_file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path outside = root.make("outside/keep.txt", "keep");
  fs::create_directory_symlink(root / "outside", root / "project" / "linked-folder");
  fs::create_symlink(outside, root / "project" / "src" / "linked-file");

  EXPECT_EQ(value_of(delete_project_folder((root / "project").string())), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "project")));
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}

TEST_F(FolderDeletion, AProjectPathThatIsALinkLosesOnlyTheLink) {
  const fs::path outside = root.make("outside/keep.txt", "keep");
  fs::create_directory_symlink(root / "outside", root / "project");
  EXPECT_EQ(value_of(delete_project_folder((root / "project").string())), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "project")));
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}

}  // namespace
}  // namespace nodara::projects
