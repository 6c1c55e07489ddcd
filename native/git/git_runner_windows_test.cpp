// Windows has no git on the test machines (Wine): a stand-in git.exe on a
// private PATH records how it was started and answers as told, so the runner's
// start failures, exit codes, captured output and argument lists are checked
// against the real Windows process facility.
#include <gmock/gmock.h>

#include "git/git_commands.h"
#include "testing/fake_program_test_support.h"

namespace nodara::git {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::ScopedEnv;
using testing_support::value_of;

// Runs each command against the fake git.exe; started builds the record the fake logs for one
// start: the program name, the project folder it ran in, then its arguments.
class GitRunner : public testing_support::FakeProgramTest {
 protected:
  GitRunner() : FakeProgramTest("gitrun", "git.exe") {}

  Json started(std::initializer_list<const char*> args) const {
    Json record = {"git", project.string()};
    for (const char* a : args) record.push_back(a);
    return record;
  }
};

TEST_F(GitRunner, OutputIsCapturedAndLinesSplitInTheProjectFolder) {
  // The fake prints CRLF and LF line ends, a blank line and UTF-8 bytes; only the CR is removed,
  // the blank line stays, and the final newline adds no line.
  ScopedEnv out("NODARA_FAKE_STDOUT", " M a.txt\r\n?? new file.txt\n\nA  caf\xC3\xA9.txt\n");
  EXPECT_EQ(value_of(git_get_changes(project.string())), Json({" M a.txt", "?? new file.txt", "", "A  caf\xC3\xA9.txt"}));
  EXPECT_EQ(logged_starts(), std::vector<Json>({started({"status", "--porcelain"})}));
}

TEST_F(GitRunner, UntrackedNestedClonesAreNotChanges) {
  fs::create_directories(project / "nested" / ".git");
  fs::create_directories(project / "plain");
  // git quotes names with blanks or non-ASCII bytes (UTF-8 as octal escapes).
  fs::create_directories(project / "my repo" / ".git");
  fs::create_directories(project / platform::path_from_utf8("caf\xC3\xA9") / ".git");
  // nested/ appears twice, once with a CR, and both lines go. " M nested" stays because only
  // untracked lines are checked, and the quoted names are unquoted only to find their .git
  // folders.
  ScopedEnv out("NODARA_FAKE_STDOUT",
                "?? nested/\n?? plain/\n?? nested/\r\n M nested\n?? \"my repo/\"\n?? \"caf\\303\\251/\"\n");
  EXPECT_EQ(value_of(git_get_changes(project.string())), Json({"?? plain/", " M nested"}));
}

TEST_F(GitRunner, NonZeroExitGivesStandardErrorVerbatim) {
  ScopedEnv err("NODARA_FAKE_STDERR", "fatal: not a git repository (or any of the parent directories): .git\n");
  ScopedEnv code("NODARA_FAKE_EXIT", "128");
  // Standard output is ignored once the exit code is non-zero; push reports a failure the same
  // way.
  ScopedEnv out("NODARA_FAKE_STDOUT", "ignored on failure");
  EXPECT_EQ(error_of(git_get_changes(project.string())),
            "fatal: not a git repository (or any of the parent directories): .git\n");
  EXPECT_EQ(error_of(git_push(project.string())),
            "fatal: not a git repository (or any of the parent directories): .git\n");
}

TEST_F(GitRunner, ArgumentsReachGitAsGiven) {
  // Quotes, a newline, backslashes and a leading dash must each reach git as a single argument,
  // and the log shows them unchanged.
  const std::string message = "feat: \"quoted\" and\nsecond line \\\\server\\share\\ -x";
  const std::string file = "-dash and blank.txt";
  EXPECT_EQ(value_of(git_commit(project.string(), message)), "Commit successful");
  EXPECT_EQ(value_of(git_stage_file(project.string(), file)), "Staged " + file);
  EXPECT_EQ(value_of(git_get_diff(project.string(), file)), "");
  const auto s = logged_starts();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], Json({"git", project.string(), "commit", "-m", message}));
  EXPECT_EQ(s[1], Json({"git", project.string(), "add", "--force", "--", file}));
  EXPECT_EQ(s[2], Json({"git", project.string(), "diff", "HEAD", "--", file}));
}

TEST_F(GitRunner, DiscardFallsBackToCleanForUntrackedFiles) {
  EXPECT_EQ(value_of(git_discard_file(project.string(), "a.txt")), "Discarded a.txt");
  // Only checkout's exit code is overridden, so this discard runs checkout and then clean. That
  // makes three starts in all, the first being the earlier successful checkout.
  ScopedEnv checkout_fails("NODARA_FAKE_EXIT_checkout", "1");
  EXPECT_EQ(value_of(git_discard_file(project.string(), "new.txt")), "Discarded untracked new.txt");
  const auto s = logged_starts();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1], started({"checkout", "--", "new.txt"}));
  EXPECT_EQ(s[2], started({"clean", "-f", "--", "new.txt"}));
}

TEST_F(GitRunner, SyncStatusParsesTheCounts) {
  ScopedEnv counts("NODARA_FAKE_STDOUT_rev-list", "2\t3\n");
  EXPECT_EQ(value_of(git_get_sync_status(project.string())), Json({2, 3}));
  // The rev-list counts are still set, yet a failing rev-parse gives 0 and 0 instead of an error.
  ScopedEnv no_upstream("NODARA_FAKE_EXIT_rev-parse", "128");
  EXPECT_EQ(value_of(git_get_sync_status(project.string())), Json({0, 0}));
  // The branch name comes back without the blanks or the CRLF.
  ScopedEnv branch("NODARA_FAKE_STDOUT_branch", "  main\r\n");
  EXPECT_EQ(value_of(git_get_current_branch(project.string())), "main");
}

TEST_F(GitRunner, StartFailuresNameTheSubcommand) {
  // With PATH pointing to an empty folder, git cannot be found; sync status still gives 0 and 0
  // instead of an error.
  ScopedEnv no_git("PATH", (root / "empty").string());
  EXPECT_EQ(error_of(git_get_changes(project.string())), "Failed to execute git status: program not found");
  EXPECT_EQ(error_of(git_commit(project.string(), "m")), "Failed to execute git commit: program not found");
  EXPECT_EQ(value_of(git_get_sync_status(project.string())), Json({0, 0}));
  // A missing folder: the check answers first where there is one, otherwise git cannot start there.
  EXPECT_EQ(error_of(git_stage_file((root / "missing").string(), "a")), "Path does not exist");
  ScopedEnv with_git("PATH", bin.string());
  EXPECT_THAT(error_of(git_push((root / "missing").string())),
              ::testing::StartsWith("Failed to execute git push: "));
  // No fake git ran in this test: the stage call was refused before starting, and push could not
  // start in the missing folder.
  EXPECT_TRUE(logged_starts().empty());
}

}  // namespace
}  // namespace nodara::git
