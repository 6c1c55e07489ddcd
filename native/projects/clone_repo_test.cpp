/*
 * Tests the URL-to-name rule over a table of URL shapes, and tests clone_repo against a local bare
 * repository seeded with one commit. The clone tests cover the answered path, refusal of a full
 * target before git runs, name and git failures, option-like URLs and a missing git.
 */
#include <gmock/gmock.h>

#include "projects/project_commands.h"
#include "testing/command_test_support.h"

namespace nodara::projects {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::git;
using testing_support::TempDir;
using testing_support::value_of;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One row holds a URL and its expected name, or nullopt where none can be derived.
struct NameCase {
  const char* url;
  std::optional<std::string> name;
};

class ProjectName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProjectName, FollowsTheRule) { EXPECT_EQ(project_name_from_url(GetParam().url), GetParam().name); }

// The rows cover trailing slashes, scp-style hosts, surrounding whitespace, a bare .git name, an
// empty URL and the case-sensitive suffix (app.GIT stays as it is).
INSTANTIATE_TEST_SUITE_P(
    Urls, ProjectName,
    ::testing::Values(NameCase{"https://host/team/app.git", "app"}, NameCase{"https://host/team/app.git/", "app"},
                      NameCase{"https://host/team/app", "app"}, NameCase{"https://host/team/app///", "app"},
                      NameCase{"git@host:app.git", "app"}, NameCase{"git@host:team/app.git", "app"},
                      NameCase{"  https://host/team/app.git \n", "app"}, NameCase{"https://host/team/.git", std::nullopt},
                      NameCase{"", std::nullopt}, NameCase{"https://host/team/app.GIT", "app.GIT"}));

class Clone : public ::testing::Test {
 protected:
  // Runs once for the suite, before any fixture's SetUp calls git.
  static void SetUpTestSuite() { testing_support::isolate_git_environment(); }
  // Builds a bare repository, clones it to seed, then commits and pushes readme.md, so every later
  // clone has a file to check.
  void SetUp() override {
    git(root.path(), {"init", "--bare", "app.git"});
    git(root.path(), {"clone", url(), "seed"});
    root.make("seed/readme.md", "hi\n");
    git(root / "seed", {"add", "."});
    git(root / "seed", {"commit", "-m", "seed"});
    git(root / "seed", {"push", "origin", "HEAD"});
    fs::create_directories(root / "ws");
  }
  std::string url() const { return "file://" + (root / "app.git").string(); }
  std::string ws() const { return (root / "ws").string(); }
  TempDir root{"clone"};
};

TEST_F(Clone, ClonesIntoTheDerivedFolderAndAnswersItsPath) {
  const Json answer = value_of(clone_repo(url(), ws()));
  EXPECT_EQ(answer, (root / "ws" / "app").string());
  EXPECT_TRUE(fs::exists(root / "ws" / "app" / "readme.md"));
  // A base path ending in a separator gets no second one.
  EXPECT_EQ(value_of(clone_repo(url() + "/", ws() + "/other/")), ws() + "/other/app");
}

// An existing but empty app folder is cloned into first. Then a ws2/app folder holding keep.txt is
// refused, and keep.txt keeps its content.
TEST_F(Clone, AnEmptyTargetIsClonedIntoAFullOneRefusedBeforeGit) {
  fs::create_directories(root / "ws" / "app");
  EXPECT_TRUE(value_of(clone_repo(url(), ws())).is_string());
  root.make("ws2/app/keep.txt", "mine");
  const std::string target = (root / "ws2" / "app").string();
  // An unreachable URL shows that git never ran: its error would differ.
  EXPECT_EQ(error_of(clone_repo("file:///nowhere/app.git", (root / "ws2").string())),
            "Target directory already exists and is not empty: " + target);
  EXPECT_EQ(testing_support::read_file(root / "ws2" / "app" / "keep.txt"), "mine");
}

TEST_F(Clone, NoDerivableNameIsRefused) {
  EXPECT_EQ(error_of(clone_repo("https://host/team/.git", ws())),
            "Could not determine project name from URL: https://host/team/.git");
}

TEST_F(Clone, GitFailureTextIsTrimmed) {
  const std::string err = error_of(clone_repo("file:///nowhere/missing.git", ws()));
  EXPECT_THAT(err, StartsWith("git clone failed: "));
  EXPECT_THAT(err, HasSubstr("missing.git"));
  // trim removes git's trailing newline from its error output.
  EXPECT_NE(err.back(), '\n');
}

TEST_F(Clone, AUrlThatLooksLikeAnOptionNeverReachesGitAsOne) {
  // Without "--" git would read this as its --upload-pack option and run the command.
  const fs::path marker = root / "ran";
  // The trailing ';' would end the injected command. After "--", git receives the whole string as
  // the repository argument instead.
  const std::string url = "--upload-pack=touch " + marker.string() + ";";
  const std::string err = error_of(clone_repo(url, ws()));
  EXPECT_THAT(err, StartsWith("git clone failed: "));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Clone, GitMissingFromPath) {
  TempDir empty_bin;
  // PATH is set to an empty folder, so git cannot be found.
  testing_support::ScopedEnv path("PATH", empty_bin.str());
  EXPECT_EQ(error_of(clone_repo(url(), ws())), "Failed to spawn git: program not found");
}

}  // namespace
}  // namespace nodara::projects
