/*
 * Runs the change, diff, stage, unstage and discard commands against real git repositories from
 * the GitRepoTest fixture, whose work() folder holds a committed a.txt. Each test edits files
 * through root.make or runs git directly, then compares the command's value or error with git's
 * own output, including git's C-style quoting of names. A parameterised suite repeats the file
 * commands for a plain name, a name with a blank and a name with a leading dash.
 */
#include <gmock/gmock.h>

#include "git/git_commands.h"
#include "git/git_test_fixture.h"

namespace nodara::git {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::value_of;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Changes = GitRepoTest;

TEST_F(Changes, CleanTreeGivesNoLines) { EXPECT_EQ(value_of(git_get_changes(work_path())), Json::array()); }

TEST_F(Changes, ListsPorcelainLinesButNotANestedClone) {
  root.make("work/a.txt", "changed\n");
  root.make("work/new file.txt");
  root.make("work/plain/inner.txt");
  root.make("work/deep/er/file.txt");
  testing_support::git(work(), {"clone", upstream_url(), "nested"});
  // Untracked folders appear once, with a trailing slash, and a name with a blank comes quoted;
  // the nested clone does not appear at all.
  EXPECT_EQ(value_of(git_get_changes(work_path())),
            Json::array({" M a.txt", "?? deep/", "?? \"new file.txt\"", "?? plain/"}));
}

// git puts names with blanks, quotes, backslashes or non-ASCII bytes in C-style quotes; a nested
// clone under such a name is still not a change, and the lines that stay are git's own.
TEST_F(Changes, NestedClonesUnderQuotedNamesAreNotChanges) {
  // Each clone name forces git to quote it in porcelain output: one for a blank, one for non-ASCII
  // bytes, one for a quote and a backslash.
  for (const char* name : {"my repo", "caf\xc3\xa9", "say \"hi\" \\ now"}) {
    testing_support::git(work(), {"clone", upstream_url(), name});
  }
  root.make("work/plain dir/inner.txt");
  root.make("work/na\xc3\xafve/inner.txt");
  // The plain folders stay exactly as git printed them, octal escapes included.
  EXPECT_EQ(value_of(git_get_changes(work_path())),
            Json::array({"?? \"na\\303\\257ve/\"", "?? \"plain dir/\""}));
}

TEST_F(Changes, NotARepositoryGivesGitsOwnError) {
  testing_support::TempDir plain;
  EXPECT_THAT(error_of(git_get_changes(plain.str())), HasSubstr("not a git repository"));
}

TEST_F(Changes, DiffsOfTheWorkingTreeAndOfTheIndex) {
  root.make("work/a.txt", "two\n");
  root.make("work/untracked.txt");
  EXPECT_THAT(value_of(git_get_diff(work_path(), "a.txt")).get<std::string>(), HasSubstr("+two"));
  EXPECT_THAT(value_of(git_get_diff(work_path(), ".")).get<std::string>(), HasSubstr("-one"));
  // An untracked file has no diff against HEAD, so the value is empty instead of an error.
  EXPECT_EQ(value_of(git_get_diff(work_path(), "untracked.txt")), "");
  EXPECT_EQ(value_of(git_get_staged_diff(work_path())), "");
  testing_support::git(work(), {"add", "a.txt"});
  EXPECT_THAT(value_of(git_get_staged_diff(work_path())).get<std::string>(), HasSubstr("+two"));
}

TEST_F(Changes, DiffWithoutAnyCommitFailsWithGitsErrorAboutHead) {
  testing_support::TempDir empty;
  testing_support::git(empty.path(), {"init"});
  // Without any commit HEAD does not resolve, and git's message names it.
  EXPECT_THAT(error_of(git_get_diff(empty.str(), ".")), HasSubstr("HEAD"));
}

// Names with blanks or a leading dash must reach git as one path after "--".
class FileNames : public GitRepoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileNames, StageUnstageAndDiscardTrackedFiles) {
  const std::string name = GetParam();
  commit_file(work(), name);
  root.make("work/" + name, "edited\n");
  EXPECT_EQ(value_of(git_stage_file(work_path(), name)), "Staged " + name);
  EXPECT_EQ(testing_support::git(work(), {"diff", "--cached", "--name-only"}), name + "\n");
  EXPECT_EQ(value_of(git_unstage_file(work_path(), name)), "Unstaged " + name);
  EXPECT_EQ(testing_support::git(work(), {"diff", "--cached", "--name-only"}), "");
  EXPECT_EQ(value_of(git_discard_file(work_path(), name)), "Discarded " + name);
  // Discarding brings back the committed content, which commit_file wrote as the name followed by
  // a newline.
  EXPECT_EQ(testing_support::read_file(work() / name), name + "\n");
}

TEST_P(FileNames, DiscardDeletesAnUntrackedFile) {
  const std::string name = GetParam();
  root.make("work/" + name);
  EXPECT_EQ(value_of(git_discard_file(work_path(), name)), "Discarded untracked " + name);
  EXPECT_FALSE(fs::exists(work() / name));
}

INSTANTIATE_TEST_SUITE_P(Names, FileNames, ::testing::Values("plain.txt", "with blank.txt", "-leading-dash.txt"));

TEST_F(Changes, StageForcesIgnoredFiles) {
  root.make("work/.gitignore", "*.log\n");
  root.make("work/build.log");
  EXPECT_EQ(value_of(git_stage_file(work_path(), "build.log")), "Staged build.log");
  EXPECT_THAT(testing_support::git(work(), {"diff", "--cached", "--name-only"}), HasSubstr("build.log"));
}

TEST_F(Changes, MissingFolderIsRefusedBeforeGitOrFailsToStartIt) {
  const std::string missing = (root.path() / "missing").string();
  EXPECT_EQ(error_of(git_get_staged_diff(missing)), "Path does not exist");
  EXPECT_EQ(error_of(git_stage_file(missing, "a")), "Path does not exist");
  EXPECT_EQ(error_of(git_unstage_file(missing, "a")), "Path does not exist");
  EXPECT_EQ(error_of(git_discard_file(missing, "a")), "Path does not exist");
  // These two commands skip the folder check, so the error comes from git failing to start in a
  // folder that does not exist.
  EXPECT_THAT(error_of(git_get_changes(missing)), StartsWith("Failed to execute git status: "));
  EXPECT_THAT(error_of(git_get_diff(missing, "a")), StartsWith("Failed to execute git diff: "));
}

}  // namespace
}  // namespace nodara::git
