/*
 * Tests the porcelain parser on fixed text and check_git_status on real repositories.
 * ParseGitStatus feeds hand-written status outputs, one per row, and compares both flags. GitRepo
 * builds, per test, a bare upstream holding one commit pushed from a seed repository, plus a
 * working clone of it. Each test then edits, commits, pushes or fetches in that clone and reads
 * status(). Those tests skip when git cannot be found.
 */
#include "workspace/workspace_commands.h"
#include "workspace/workspace_test_support.h"

#include <gtest/gtest.h>

namespace nodara::workspace {
namespace {

namespace fs = std::filesystem;

using test_support::git;
using test_support::TempDir;

struct ParseCase {
  const char* title;
  std::string output;
  bool dirty;
  bool push;
};

TEST(ParseGitStatus, ReadsBranchHeaderAndTrackedChanges) {
  const std::vector<ParseCase> cases = {
      {"empty", "", false, false},
      {"ahead two", "## main...origin/main [ahead 2]\n", false, true},
      {"ahead and modified", "## main...origin/main [ahead 2]\n M src/app.ts\n", true, true},
      {"untracked only", "?? new.txt\n", false, false},
      {"ignored only", "!! build/\n", false, false},
      {"behind only", "## main...origin/main [behind 3]\n", false, false},
      {"ahead and behind", "## main...origin/main [ahead 1, behind 3]\n", false, true},
      {"no upstream", "## main\nA  added.txt\n", true, false},
      {"crlf lines", "## main...origin/main [ahead 1]\r\nM  staged.txt\r\n", true, true},
      {"blank lines", "## main\n\n   \r\n", false, false},
      {"no trailing newline", " D gone.txt", true, false},
      {"ahead word needs the blank", "## main...origin/main [aheadx]\n", false, false},
      {"renamed", "R  old.txt -> new.txt\n?? x\n", true, false},
  };
  for (const auto& c : cases) {
    const auto summary = parse_git_status(c.output);
    EXPECT_EQ(summary.is_dirty, c.dirty) << c.title;
    EXPECT_EQ(summary.needs_push, c.push) << c.title;
  }
}

// A clone with a real upstream: a local bare repository holding one commit.
class GitRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows test machines (Wine) have no git; the runner itself is tested there with a stand-in.
    if (!platform::find_program("git")) GTEST_SKIP() << "git is not installed";
    git(root.path(), {"init", "--bare", "-q", "upstream.git"});
    git(root.path(), {"init", "-q", "seed"});
    root.make("seed/tracked.txt", "one\n");
    git(root.path() / "seed", {"add", "tracked.txt"});
    git(root.path() / "seed", {"commit", "-q", "-m", "first"});
    git(root.path() / "seed", {"push", "-q", (root.path() / "upstream.git").string(), "main"});
    // The clone tracks origin's main, so local commits show up as "[ahead N]" in the branch
    // header.
    git(root.path(), {"clone", "-q", (root.path() / "upstream.git").string(), "work"});
    work = root.path() / "work";
  }

  GitSummary status() const { return check_git_status(work.string()); }
  void commit_locally(const std::string& file) {
    root.make("work/" + file, file + "\n");
    git(work, {"add", file});
    git(work, {"commit", "-q", "-m", "change " + file});
  }

  TempDir root;
  fs::path work;
};

TEST_F(GitRepo, CleanCloneNeedsNothing) {
  const auto s = status();
  EXPECT_FALSE(s.is_dirty);
  EXPECT_FALSE(s.needs_push);
}

TEST_F(GitRepo, UntrackedAndIgnoredFilesAreNotDirty) {
  root.make("work/.gitignore", "*.log\n");
  git(work, {"add", ".gitignore"});
  git(work, {"commit", "-q", "-m", "ignore logs"});
  // Pushing the .gitignore commit keeps needs_push false, so the checks below see only an
  // untracked file and an ignored one.
  git(work, {"push", "-q"});
  root.make("work/new.txt");
  root.make("work/debug.log");
  const auto s = status();
  EXPECT_FALSE(s.is_dirty);
  EXPECT_FALSE(s.needs_push);
}

TEST_F(GitRepo, ModifiedOrStagedTrackedFileIsDirty) {
  root.make("work/tracked.txt", "two\n");
  EXPECT_TRUE(status().is_dirty);
  git(work, {"add", "tracked.txt"});
  EXPECT_TRUE(status().is_dirty);
  // Staged but uncommitted work is dirty, yet it does not mean there is something to push.
  EXPECT_FALSE(status().needs_push);
}

TEST_F(GitRepo, LocalCommitsNeedPushUntilPushed) {
  commit_locally("a.txt");
  commit_locally("b.txt");
  EXPECT_TRUE(status().needs_push);
  EXPECT_FALSE(status().is_dirty);

  root.make("work/tracked.txt", "changed\n");
  const auto both = status();
  EXPECT_TRUE(both.is_dirty);
  EXPECT_TRUE(both.needs_push);

  // Restoring the file and pushing clears both flags, showing that needs_push follows the
  // upstream.
  git(work, {"checkout", "-q", "--", "tracked.txt"});
  git(work, {"push", "-q"});
  EXPECT_FALSE(status().needs_push);
}

TEST_F(GitRepo, BehindOnlyOrNoUpstreamNeverNeedsPush) {
  // Another clone pushes; ours fetches and is only behind.
  git(root.path(), {"clone", "-q", (root.path() / "upstream.git").string(), "other"});
  root.make("other/c.txt");
  git(root.path() / "other", {"add", "c.txt"});
  git(root.path() / "other", {"commit", "-q", "-m", "from elsewhere"});
  git(root.path() / "other", {"push", "-q"});
  // After the fetch, origin/main is one commit ahead, and the header reads "[behind 1]", which
  // does not set needs_push.
  git(work, {"fetch", "-q"});
  EXPECT_FALSE(status().needs_push);

  // The new branch has no upstream, so its header is just "## local-only", and commits there never
  // count as ahead.
  git(work, {"checkout", "-q", "-b", "local-only"});
  commit_locally("d.txt");
  EXPECT_FALSE(status().needs_push);
}

TEST_F(GitRepo, WithoutGitInstalledTheAnswerIsNeutral) {
  root.make("work/tracked.txt", "two\n");
  ASSERT_TRUE(status().is_dirty);
  const std::string previous = std::getenv("PATH");
  // With PATH pointing at a folder that does not exist, git cannot start, so the modified tracked
  // file goes unreported. PATH is restored before the checks.
  testing_support::set_env("PATH", (root.path() / "no-programs-here").string());
  const auto s = status();
  testing_support::set_env("PATH", previous);
  EXPECT_FALSE(s.is_dirty);
  EXPECT_FALSE(s.needs_push);
}

TEST(CheckGitStatus, NonRepositoryOrMissingFolderIsNeutral) {
  TempDir dir;
  dir.make("plain/file.txt");
  // Three paths: a folder that is not a repository, where git exits nonzero; a missing folder,
  // which fails the status check; and a plain file used as the working directory.
  for (const std::string& path : {dir.str() + "/plain", dir.str() + "/missing", dir.make("f.txt").string()}) {
    const auto s = check_git_status(path);
    EXPECT_FALSE(s.is_dirty) << path;
    EXPECT_FALSE(s.needs_push) << path;
  }
}

}  // namespace
}  // namespace nodara::workspace
