/*
 * Tests get_git_remote on real repositories and delete_project_folder on temporary trees. The
 * cases are missing paths, read-only contents, links that must go without touching their targets,
 * and paths the folder guard refuses. The refusal fixture replaces the home and working folders
 * with temporary ones.
 */
#include <gmock/gmock.h>

#include "projects/folder_guard.h"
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
    // Skipped rather than failed where git is absent, because every test here runs git.
    if (!platform::find_program("git")) GTEST_SKIP() << "git is not installed";
  }
  TempDir root{"remote"};
};

TEST_F(Remote, AnswersTheOriginUrlTrimmed) {
  git(root.path(), {"init", "repo"});
  git(root / "repo", {"remote", "add", "origin", "https://host/team/app.git"});
  // The answer equals the configured URL, without git's trailing newline.
  EXPECT_EQ(value_of(get_git_remote((root / "repo").string())), "https://host/team/app.git");
}

TEST_F(Remote, NullForNoOriginAPlainFolderAndAMissingPath) {
  git(root.path(), {"init", "repo"});
  root.make("plain/");
  // repo has no origin, plain is not a repository and missing does not exist; each one answers
  // null.
  for (const char* sub : {"repo", "plain", "missing"}) {
    EXPECT_EQ(value_of(get_git_remote((root / sub).string())), nullptr) << sub;
  }
}

class FolderDeletion : public ::testing::Test {
 protected:
  TempDir root{"delete"};
};

TEST_F(FolderDeletion, AMissingPathSucceeds) {
  // With nothing to delete, the call still succeeds.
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
  // symlink_status does not follow links, so a link left at the project path would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project, ec)));
}

TEST_F(FolderDeletion, RemovesReadOnlyFilesAndFolders) {
  root.make("project/src/main.c");
  const fs::path ro_file = root.make("project/.git/objects/ab/cdef", "object");
  // Both the file and its folder become read-only, so the deletion has to succeed despite the
  // permissions. The folder keeps execute so its entries stay reachable.
  fs::permissions(ro_file, fs::perms::owner_read);
  fs::permissions(ro_file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(value_of(delete_project_folder((root / "project").string())), nullptr);
  EXPECT_FALSE(fs::exists(root / "project"));
  // Only the project went; the temporary root remains.
  EXPECT_TRUE(fs::exists(root.path()));
}

TEST_F(FolderDeletion, RemovesOnlyTheLinksToOutside) {
  root.make("project/src/main.c");
  const fs::path outside = root.make("outside/keep.txt", "keep");
  // One link to a folder and one to a file, both inside the project and both pointing outside it.
  ASSERT_TRUE(testing_support::make_link(root / "outside", root / "project" / "linked-folder", true));
  ASSERT_TRUE(testing_support::make_link(outside, root / "project" / "src" / "linked-file", false));

  expect_deleted_unless_wine(delete_project_folder((root / "project").string()), root / "project");
  // The unchanged target content shows that removal stopped at the links.
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}

TEST_F(FolderDeletion, AProjectPathThatIsALinkLosesOnlyTheLink) {
  const fs::path outside = root.make("outside/keep.txt", "keep");
  // Here the project path itself is the link.
  ASSERT_TRUE(testing_support::make_link(root / "outside", root / "project", true));
  expect_deleted_unless_wine(delete_project_folder((root / "project").string()), root / "project");
  EXPECT_EQ(testing_support::read_file(outside), "keep");
}


// The home folder is a temporary stand-in and the working folder sits two levels
// inside the fixture, so a guard that let a path through would remove only test files.
class FolderDeletionRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root.make("home/user/");
    root.make("home/user/keep.txt", "keep");
    root.make("work/here/keep.txt", "keep");
    previous_cwd_ = fs::current_path();
    // Relative cases resolve against work/here, whose parents hold only fixture files.
    fs::current_path(root / "work" / "here");
  }
  void TearDown() override { fs::current_path(previous_cwd_); }

  TempDir root{"delete-refusal"};
  fs::path home_;
  fs::path previous_cwd_;
#ifdef _WIN32
  testing_support::ScopedEnv home_env{"USERPROFILE", (root / "home" / "user").string()};
#else
  testing_support::ScopedEnv home_env{"HOME", (root / "home" / "user").string()};
#endif
};

TEST_F(FolderDeletionRefusal, RelativeRootAndHomePathsAreRefusedAndNothingIsRemoved) {
  const std::string home = home_.string();
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  struct Case {
    std::string path;
    std::string why;
  };
  // The relative forms, including one that climbs out of a subfolder, fail as not absolute. The
  // home spellings with a trailing separator or a sub/.. detour normalise to home.
  std::vector<Case> cases = {
      {"..", "the path must be absolute"},
      {"", "the path must be absolute"},
      {".", "the path must be absolute"},
      {"here" + sep + "..", "the path must be absolute"},
      {home, "it is the home folder"},
      {home + sep, "it is the home folder"},
      {home + sep + "sub" + sep + "..", "it is the home folder"},
  };
  // Wine resolves no links in the paths it reports; the system view of a linked parent needs a real system.
  if (!testing_support::running_under_wine()) {
    ASSERT_TRUE(testing_support::make_link(root / "home", root / "linked-home-parent", true));
    // Through a linked parent the path differs lexically from home, so only the link-resolved view
    // catches it.
    cases.push_back({(root / "linked-home-parent" / "user").string(), "it is the home folder"});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(testing_support::error_of(delete_project_folder(c.path)), "Refusing to delete '" + c.path + "': " + c.why)
        << c.path;
  }
  // Both keep.txt files survive, so no refused path removed anything.
  EXPECT_EQ(testing_support::read_file(root / "home" / "user" / "keep.txt"), "keep");
  EXPECT_EQ(testing_support::read_file(root / "work" / "here" / "keep.txt"), "keep");
}

// Checked on the guard alone: a broken guard must not get to try the real root.
TEST_F(FolderDeletionRefusal, TheFilesystemRootIsNeverAProjectFolder) {
  const std::string top = root.path().root_path().string();
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  // The root, the root followed by .., and a detour below the root all normalise to the root.
  for (const std::string& path : {top, top + "..", top + "anything" + sep + ".."}) {
    EXPECT_EQ(unsafe_project_folder(path), "it is the filesystem root") << path;
  }
  // A temporary folder below the root passes.
  EXPECT_EQ(unsafe_project_folder(root.str()), std::nullopt);
}

TEST_F(FolderDeletionRefusal, AProjectBesideTheHomeFolderIsStillRemoved) {
  root.make("home/user/projects/app/main.c");
  // A folder inside home is not home itself, so it is removed while home's other content stays.
  EXPECT_EQ(value_of(delete_project_folder((home_ / "projects" / "app").string())), nullptr);
  EXPECT_FALSE(fs::exists(home_ / "projects" / "app"));
  EXPECT_TRUE(fs::exists(home_ / "keep.txt"));
}

}  // namespace
}  // namespace nodara::projects
