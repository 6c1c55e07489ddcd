/*
 * Exercises the sync commands against a real clone whose upstream is a local bare repository,
 * which GitRepoTest sets up afresh for each test. Answers are compared with what git itself
 * records or prints. A second clone named "other" pushes competing commits upstream. In the last
 * test, PATH is replaced by an empty folder, and every command, including the change commands
 * declared alongside, must name its own subcommand in the start error.
 */
#include <gmock/gmock.h>

#include "git/git_commands.h"
#include "git/git_test_fixture.h"

namespace nodara::git {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::git;
using testing_support::value_of;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Sync = GitRepoTest;

TEST_F(Sync, CommitPassesTheMessageAsOneArgument) {
  // The three messages cover a multi-line body, text starting with "-m" and a bare option name,
  // and each must reach git as a single argument.
  for (const char* text : {"feat: two lines\n\nbody text", "-m looks like an option", "--amend"}) {
    const std::string message = text;
    root.make("work/a.txt", message);
    git(work(), {"add", "a.txt"});
    EXPECT_EQ(value_of(git_commit(work_path(), message)), "Commit successful");
    // log -1 reads back the newest commit, so each pass of the loop checks the commit it has just
    // made.
    EXPECT_EQ(git(work(), {"log", "-1", "--format=%B"}), message + "\n\n");
  }
}

TEST_F(Sync, CommitWithNothingStagedAnswersGitsStandardError) {
  const std::string err = error_of(git_commit(work_path(), "nothing"));
  // Running the same commit directly and comparing its standard error shows that the answer is
  // git's error stream, not its output.
  const auto direct = testing_support::git_run(work(), {"commit", "-m", "nothing"});
  EXPECT_EQ(err, direct.err);  // standard output ("nothing to commit") is never the answer
}

TEST_F(Sync, PushPullAndFetchAnswerTheirTextsAlthoughGitWritesProgress) {
  commit_file(work(), "pushed.txt");
  EXPECT_EQ(value_of(git_push(work_path())), "Push successful");

  // The second clone pushes theirs.txt upstream, so work's fetch has something to get and its pull
  // brings the file into the working tree.
  git(root.path(), {"clone", upstream_url(), "other"});
  commit_file(root.path() / "other", "theirs.txt");
  git(root.path() / "other", {"push"});

  EXPECT_EQ(value_of(git_fetch(work_path())), "Fetched successfully");
  EXPECT_EQ(value_of(git_pull(work_path())), "Pull successful");
  EXPECT_TRUE(fs::exists(work() / "theirs.txt"));
}

TEST_F(Sync, RejectedPushAnswersGitsError) {
  git(root.path(), {"clone", upstream_url(), "other"});
  // Both clones commit on the same upstream tip, so work's push is not a fast-forward and git
  // refuses it.
  commit_file(root.path() / "other", "theirs.txt");
  git(root.path() / "other", {"push"});
  commit_file(work(), "mine.txt");
  EXPECT_THAT(error_of(git_push(work_path())), HasSubstr("rejected"));
}

TEST_F(Sync, AheadAndBehindCountAgainstTheUpstream) {
  // Right after SetUp, work and its upstream point at the same commit.
  EXPECT_EQ(value_of(git_get_sync_status(work_path())), Json::array({0, 0}));
  git(root.path(), {"clone", upstream_url(), "other"});
  for (const char* f : {"r1", "r2", "r3"}) commit_file(root.path() / "other", f);
  git(root.path() / "other", {"push"});
  for (const char* f : {"l1", "l2"}) commit_file(work(), f);
  // The counts compare against the remote-tracking ref, so the three upstream commits only show as
  // behind after this fetch.
  git(work(), {"fetch"});
  EXPECT_EQ(value_of(git_get_sync_status(work_path())), Json::array({2, 3}));
}

TEST_F(Sync, BranchWithoutUpstreamAndDetachedHeadGiveZeroes) {
  git(work(), {"switch", "-c", "local-only"});
  EXPECT_EQ(value_of(git_get_current_branch(work_path())), "local-only");
  EXPECT_EQ(value_of(git_get_sync_status(work_path())), Json::array({0, 0}));
  // A detached HEAD has no current branch: branch --show-current prints nothing, and the sync
  // status again falls back to zeroes.
  git(work(), {"checkout", "--detach"});
  EXPECT_EQ(value_of(git_get_current_branch(work_path())), "");
  EXPECT_EQ(value_of(git_get_sync_status(work_path())), Json::array({0, 0}));
}

TEST_F(Sync, CurrentBranchIsTrimmed) { EXPECT_EQ(value_of(git_get_current_branch(work_path())), "main"); }

TEST_F(Sync, FolderChecksAndStartFailures) {
  const std::string missing = (root.path() / "missing").string();
  // These three run folder_check first, so the missing folder is refused before git runs.
  for (auto* cmd : {&git_fetch, &git_get_current_branch, &git_get_sync_status}) {
    EXPECT_EQ(error_of((*cmd)(missing)), "Path does not exist");
  }
  EXPECT_EQ(error_of(git_commit(missing, "x")), "Path does not exist");
  // Push and pull skip the folder check, so git is started in the missing folder and the start
  // failure is reported.
  EXPECT_THAT(error_of(git_push(missing)), StartsWith("Failed to execute git push: "));
  EXPECT_THAT(error_of(git_pull(missing)), StartsWith("Failed to execute git pull: "));
}

TEST_F(Sync, WithoutGitOnThePathEveryCommandNamesItsSubcommand) {
  testing_support::TempDir empty_bin;
  // For this scope PATH holds only an empty folder, so git cannot be found.
  testing_support::ScopedEnv path("PATH", empty_bin.str());
  const std::string p = work_path();
  const std::string nf = ": program not found";
  EXPECT_EQ(error_of(git_get_changes(p)), "Failed to execute git status" + nf);
  EXPECT_EQ(error_of(git_get_diff(p, "a.txt")), "Failed to execute git diff" + nf);
  EXPECT_EQ(error_of(git_get_staged_diff(p)), "Failed to execute git diff" + nf);
  EXPECT_EQ(error_of(git_stage_file(p, "a.txt")), "Failed to execute git add" + nf);
  EXPECT_EQ(error_of(git_unstage_file(p, "a.txt")), "Failed to execute git restore" + nf);
  EXPECT_EQ(error_of(git_discard_file(p, "a.txt")), "Failed to execute git checkout" + nf);
  EXPECT_EQ(error_of(git_commit(p, "m")), "Failed to execute git commit" + nf);
  EXPECT_EQ(error_of(git_push(p)), "Failed to execute git push" + nf);
  EXPECT_EQ(error_of(git_pull(p)), "Failed to execute git pull" + nf);
  EXPECT_EQ(error_of(git_fetch(p)), "Failed to execute git fetch" + nf);
  EXPECT_EQ(error_of(git_get_current_branch(p)), "Failed to execute git branch" + nf);
  // Sync status reads the failed rev-parse step as "no upstream" and answers zeroes instead of an
  // error.
  EXPECT_EQ(value_of(git_get_sync_status(p)), Json::array({0, 0}));
}

}  // namespace
}  // namespace nodara::git
