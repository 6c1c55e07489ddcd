/*
 * Exercises the POSIX process facility end to end by running sh, cat and a small script as real
 * children. The tests check exit codes and captured streams, that arguments reach the child
 * unexpanded, lossy UTF-8 decoding, large interleaved output, closed stdin, working folder and
 * extra environment, and PATH lookup. They also check that detached starts leave no zombie and
 * report their failures. Folders come from fresh_dir and are removed at the end of each test.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace nodara::platform {
namespace {

namespace fs = std::filesystem;

// Records the reason as a test failure when the run errors.
ProcessOutput run_ok(const std::string& program, const std::vector<std::string>& args,
                     const ProcessOptions& options = {}) {
  auto result = run_process(program, args, options);
  if (auto* error = std::get_if<ProcessError>(&result)) ADD_FAILURE() << error->reason;
  return std::get<ProcessOutput>(result);
}

fs::path fresh_dir(const std::string& name) {
  // The pid suffix keeps concurrent test runs apart; removing first clears leftovers of an earlier
  // run.
  const fs::path dir = fs::temp_directory_path() / ("nodara-process-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(Process, ReportsExitCodeAndBothStreamsWithArgumentsVerbatim) {
  // The word after the script becomes $0, so "$@" is the four remaining arguments, each printed
  // with a trailing bar; the empty one gives the final "||".
  const auto out = run_ok("sh", {"-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "a b", "*", "$HOME", ""});
  EXPECT_EQ(out.exit_code, 3);
  EXPECT_EQ(out.stdout_text, "a b|*|$HOME||");  // no shell expansion of the arguments
  EXPECT_EQ(out.stderr_text, "oops\n");
}

TEST(Process, MissingProgramIsProgramNotFound) {
  // A bare name searched on PATH, a path with a slash, and the empty name.
  const std::vector<std::string> missing = {"nodara-no-such-program", "/nonexistent/tool", ""};
  for (const auto& program : missing) {
    auto result = run_process(program, {});
    ASSERT_TRUE(std::holds_alternative<ProcessError>(result)) << program;
    EXPECT_EQ(std::get<ProcessError>(result).reason, "program not found");
  }
  EXPECT_FALSE(find_program("nodara-no-such-program"));
  const auto sh = find_program("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(sh->is_absolute());
}

TEST(Process, InvalidUtf8OutputIsReplaced) {
  const auto out = run_ok("sh", {"-c", "printf 'ok\\377\\303(end'; printf '\\300x' >&2"});
  // Octal 377 is never valid UTF-8 and 303 starts a sequence that '(' does not continue, so each
  // becomes one U+FFFD; 300 on stderr likewise.
  EXPECT_EQ(out.stdout_text, "ok\xEF\xBF\xBD\xEF\xBF\xBD(end");
  EXPECT_EQ(out.stderr_text, "\xEF\xBF\xBDx");
}

TEST(Process, LargeOutputOnBothStreamsIsCollectedInFull) {
  // Interleaved writes far larger than a pipe buffer on each stream: a reader that
  // drains one stream before the other would deadlock here.
  const auto out = run_ok("sh", {"-c",
                                 "i=0; while [ $i -lt 40 ]; do head -c 65536 /dev/zero | tr '\\0' o; "
                                 "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done"});
  EXPECT_EQ(out.exit_code, 0);
  // 40 rounds of 65536 bytes: 2,621,440 per stream.
  EXPECT_EQ(out.stdout_text.size(), 40u * 65536u);
  EXPECT_EQ(out.stderr_text.size(), 40u * 65536u);
  EXPECT_EQ(out.stdout_text.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(out.stderr_text.find_first_not_of('e'), std::string::npos);
}

TEST(Process, StdinIsClosedSoReadersSeeEndOfInput) {
  // cat would wait forever on an open stdin; /dev/null ends it with nothing read.
  const auto out = run_ok("cat", {});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.stdout_text, "");
}

TEST(Process, WorkingDirectoryAndExtraEnvironment) {
  const auto dir = fresh_dir("cwd");
  ProcessOptions options;
  options.cwd = dir;
  // HOME is replaced while PATH, untouched, still reaches the child.
  options.extra_env = {{"NODARA_TEST_VALUE", "x y"}, {"HOME", "/nowhere"}};
  const auto out = run_ok("sh", {"-c", "pwd; echo \"$NODARA_TEST_VALUE\"; echo \"$HOME\"; echo \"${PATH:+has-path}\""},
                          options);
  // canonical, since pwd prints the resolved folder and the temp path may go through a link.
  EXPECT_EQ(out.stdout_text, fs::canonical(dir).string() + "\nx y\n/nowhere\nhas-path\n");

  options.cwd = dir / "missing";
  auto failed = run_process("sh", {"-c", "true"}, options);
  ASSERT_TRUE(std::holds_alternative<ProcessError>(failed));
  // A missing working folder surfaces as the spawn's ENOENT.
  EXPECT_EQ(std::get<ProcessError>(failed).reason, "No such file or directory (os error 2)");
  fs::remove_all(dir);
}

TEST(Process, RelativePathEntriesResolveAgainstTheCallersDirectory) {
  const auto dir = fresh_dir("relative");
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "elsewhere");
  const auto tool = dir / "bin" / "nodara-probe";
  std::ofstream(tool) << "#!/bin/sh\necho probe\n";
  fs::permissions(tool, fs::perms::owner_all);

  const auto previous_cwd = fs::current_path();
  const std::string previous_path = std::getenv("PATH");
  fs::current_path(dir);
  ::setenv("PATH", ("bin:" + previous_path).c_str(), 1);
  ProcessOptions options;
  options.cwd = dir / "elsewhere";
  const auto out = run_ok("nodara-probe", {}, options);
  ::setenv("PATH", previous_path.c_str(), 1);
  fs::current_path(previous_cwd);
  EXPECT_EQ(out.stdout_text, "probe\n");
  fs::remove_all(dir);
}

TEST(Process, SignalledChildReportsMinusOne) {
  // The shell kills itself, so there is no exit status to report.
  EXPECT_EQ(run_ok("sh", {"-c", "kill -9 $$"}).exit_code, -1);
}

TEST(Process, DetachedChildRunsAndLeavesNoZombie) {
  const auto dir = fresh_dir("detached");
  const auto marker = dir / "done";
  ProcessOptions options;
  options.cwd = dir;
  ASSERT_FALSE(spawn_detached("sh", {"-c", "sleep 0.2; echo started > done"}, options));

  // Nothing is left for this process to reap: the launcher's own child is gone already.
  errno = 0;
  // ECHILD: the intermediate was reaped inside spawn_detached and the grandchild is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // Polls every 50 ms, at most 200 times.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(marker)) << "the detached program did not start within 10 s";
  std::ifstream in(marker);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "started");
  fs::remove_all(dir);
}

TEST(Process, DetachedFailuresAreReported) {
  auto missing = spawn_detached("nodara-no-such-program", {});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->reason, "program not found");

  ProcessOptions options;
  options.cwd = "/nonexistent/folder";
  // The grandchild's chdir fails and its errno comes back through the status pipe.
  auto bad_cwd = spawn_detached("sh", {"-c", "true"}, options);
  ASSERT_TRUE(bad_cwd);
  EXPECT_EQ(bad_cwd->reason, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace nodara::platform
