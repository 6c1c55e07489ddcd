/*
 * Tests the runner commands: wildcard matching of one file name, recursive file search, finding
 * and ending orphaned processes tied to a project folder, SSH key creation, program lookup, the
 * temp-folder sweep and the entries in the command table. Process tests start real programs
 * through bash so that their starter exits at once. The fixture records each pid and ends it in
 * TearDown even when an assertion fails. HOME and TMPDIR are pointed at temporary folders through
 * ScopedEnv, so no test touches the real user's files.
 */
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "core/dispatcher.h"
#include "platform/process_list.h"
#include "runner/runner_commands.h"
#include "testing/command_test_support.h"

namespace nodara::runner {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::TempDir;
using testing_support::value_of;

// Matching is case-sensitive ("App.CSPROJ" fails), * may match nothing (".csproj" and "" both
// match), and ? needs exactly one character ("pp.cs" fails "?pp.cs"). The last name has no 'c', so
// it cannot match, while its run of a's can be split among the seven stars in very many ways.
TEST(NameMatching, WildcardsOnOneFileName) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"App.csproj", "*.csproj", true},     {"App.csproj.bak", "*.csproj", false}, {".csproj", "*.csproj", true},
      {"App.csproj", "App.*", true},        {"App.cs", "?pp.cs", true},            {"pp.cs", "?pp.cs", false},
      {"a.b.c", "*.*.*", true},             {"abc", "a*b*c", true},                {"acb", "a*b*c", false},
      {"App.CSPROJ", "*.csproj", false},    {"anything", "*", true},               {"", "*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
  };
  // The name and pattern are streamed so that a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(name_matches(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// The expected order puts app's own Web.csproj first and then subfolder a before b. The folder
// named folder.csproj is not a file and is not listed. The linked folder and the linked
// Linked.csproj stay out, so Other.csproj never shows up.
TEST(FindFiles, AFoldersFilesComeBeforeItsSubfoldersAndLinksAreNotFollowed) {
  TempDir root("find");
  root.make("app/Web.csproj");
  root.make("app/b/Lib.csproj");
  root.make("app/a/deep/Tests.csproj");
  root.make("app/a/readme.md");
  root.make("app/folder.csproj/inside.txt");
  root.make("outside/Other.csproj");
  // Both links sit in app and point at the outside folder and the file in it, which must never
  // appear in the results.
  ASSERT_TRUE(testing_support::make_link(root / "outside", root / "app" / "linked", true));
  ASSERT_TRUE(testing_support::make_link(root / "outside" / "Other.csproj", root / "app" / "Linked.csproj", false));
  const fs::path app = root / "app";
  EXPECT_EQ(value_of(find_files_by_pattern(app.string(), "*.csproj")),
            Json::array({(app / "Web.csproj").string(), (app / "a/deep/Tests.csproj").string(),
                         (app / "b/Lib.csproj").string()}));
  // A pattern that matches nothing gives an empty array, not an error.
  EXPECT_EQ(value_of(find_files_by_pattern(app.string(), "*.sln")), Json::array());
}

// An empty pattern and one with a folder part get the same message. The searched path must be
// absolute, and a missing one reports the OS reason in the "(os error N)" form.
TEST(FindFiles, BadPatternsAndFoldersAreRefused) {
  TempDir root("find-bad");
  const std::string pattern_error = "Pattern must be a file name (with * and ? wildcards), without folders";
  EXPECT_EQ(error_of(find_files_by_pattern(root.str(), "")), pattern_error);
  EXPECT_EQ(error_of(find_files_by_pattern(root.str(), "src/*.cs")), pattern_error);
  EXPECT_EQ(error_of(find_files_by_pattern("relative", "*.cs")), "Cannot search 'relative': the path must be absolute");
  EXPECT_EQ(error_of(find_files_by_pattern((root / "missing").string(), "*.cs")),
            "Cannot search '" + (root / "missing").string() + "': No such file or directory (os error 2)");
}

// A process that is not a descendant of the test (its starter exits at once, so it
// goes to init), as a program left behind by an earlier run would be.
int start_orphan(const std::string& script, const fs::path& cwd) {
  platform::ProcessOptions options;
  options.cwd = cwd;
  // The script runs in a background subshell with all three streams detached, and bash prints its
  // pid with $! and exits, so the subshell's parent is gone. When the script begins with exec, the
  // subshell becomes that program, and $! is the program's own pid.
  auto run = platform::run_process("bash", {"-c", "(" + script + ") </dev/null >/dev/null 2>&1 & echo $!"}, options);
  const auto* out = std::get_if<platform::ProcessOutput>(&run);
  EXPECT_TRUE(out && out->exit_code == 0);
  // The printed pid is parsed from stdout. If the run failed, the result is 0 and the expectation
  // above has already failed.
  return out ? std::stoi(out->stdout_text) : 0;
}

// Polls every 10 ms for at most 1000 rounds, about 10 seconds, and then gives the final state.
bool wait_until_gone(int pid) {
  for (int i = 0; i < 1000 && platform::process_running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !platform::process_running(pid);
}

// Creates app/src, app2 and elsewhere under one temporary root for each test. Every orphan started
// through orphan() is ended in TearDown, so a failed assertion leaves no sleep running for 300
// seconds.
class ProjectProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    root.make("app/src/");
    root.make("app2/");
    root.make("elsewhere/");
  }
  void TearDown() override {
    for (int pid : started) platform::end_process(pid, true);
  }
  int orphan(const std::string& script, const fs::path& cwd) {
    int pid = start_orphan(script, cwd);
    started.push_back(pid);
    return pid;
  }
  // Keeps only pids that this test started, so other processes that happen to match the folder do
  // not change the comparison.
  std::set<int> pids_in(const Json& list) {
    std::set<int> out;
    for (const auto& p : list) {
      if (std::find(started.begin(), started.end(), p["pid"].get<int>()) != started.end()) out.insert(p["pid"].get<int>());
    }
    return out;
  }

  TempDir root{"orphans"};
  std::vector<int> started;
};

// in_subfolder matches by its working folder and names_folder by an argv[0] inside app, set with
// exec -a while its cwd is elsewhere. beside lives in app2, whose path begins with the same
// characters as app, so a match must compare whole folder steps rather than string prefixes.
TEST_F(ProjectProcesses, FindsWhatRunsInsideTheFolderOrNamesItAndNothingBeside) {
  const fs::path app = root / "app";
  const int in_subfolder = orphan("exec sleep 300", app / "src");
  const int names_folder = orphan("exec -a " + (app / "node_modules/.bin/vite").string() + " sleep 300", root / "elsewhere");
  const int beside = orphan("exec -a " + (root / "app2/server").string() + " sleep 300", root / "app2");
  const int unrelated = orphan("exec sleep 300", root / "elsewhere");
  (void)beside;
  (void)unrelated;
  const Json found = value_of(find_project_processes(app.string()));
  EXPECT_EQ(pids_in(found), (std::set<int>{in_subfolder, names_folder}));
  for (const auto& p : found) {
    if (p["pid"] == in_subfolder) {
      EXPECT_EQ(p["name"], "sleep");
      EXPECT_EQ(p["cwd"], (app / "src").string());
    }
    if (p["pid"] == names_folder) {
      // The command line is argv joined with spaces: the exec -a name, then "300".
      EXPECT_EQ(p["command_line"], (app / "node_modules/.bin/vite").string() + " 300");
    }
  }
  // A trailing separator or a "." step names the same folder.
  EXPECT_EQ(pids_in(value_of(find_project_processes(app.string() + "/"))), (std::set<int>{in_subfolder, names_folder}));
}

// The fork below gives a child of the test that works inside app, and the test's own working
// folder is also moved into app. Both must stay unlisted, while the real orphan in the same folder
// must be found.
TEST_F(ProjectProcesses, NeverTheAppItselfNorWhatItStarted) {
  const fs::path app = root / "app";
  // A child of this process working inside the folder: the app's own, not an orphan.
  const pid_t own_child = fork();
  ASSERT_GE(own_child, 0);
  if (own_child == 0) {
    if (chdir(app.c_str()) == 0) execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
    // Reached only if chdir or exec failed. _exit keeps the child from running the rest of the
    // test.
    _exit(127);
  }
  const int orphaned = orphan("exec sleep 300", app);
  const fs::path previous = fs::current_path();
  fs::current_path(app);  // as if the app had been started from a terminal inside the project
  const Json found = value_of(find_project_processes(app.string()));
  // Restored before any assertion, so a failure cannot leave later tests running inside app.
  fs::current_path(previous);
  kill(own_child, SIGKILL);
  // The child is reaped so that it does not linger as a zombie.
  waitpid(own_child, nullptr, 0);
  std::set<int> pids;
  for (const auto& p : found) pids.insert(p["pid"].get<int>());
  EXPECT_TRUE(pids.count(orphaned)) << found.dump();
  EXPECT_FALSE(pids.count(platform::current_process_id())) << "the app itself was listed";
  EXPECT_FALSE(pids.count(own_child)) << "a child of the app was listed";
}

// trap '' sets SIGTERM to ignored, and that setting survives exec, so the sleep ignores SIGTERM.
// Ending it therefore needs a stronger signal.
TEST_F(ProjectProcesses, EndingThemStopsEvenThoseThatIgnoreSigterm) {
  const fs::path app = root / "app";
  const int polite = orphan("exec sleep 300", app);
  const int stubborn = orphan("trap '' TERM; exec sleep 300", app / "src");
  const int unrelated = orphan("exec sleep 300", root / "app2");
  const Json ended = value_of(end_project_processes(app.string()));
  EXPECT_EQ(pids_in(ended), (std::set<int>{polite, stubborn}));
  // Every reported entry must say it ended.
  for (const auto& p : ended) EXPECT_EQ(p["ended"], true) << p.dump();
  EXPECT_TRUE(wait_until_gone(polite));
  EXPECT_TRUE(wait_until_gone(stubborn));
  // Only the process in app2, beside the project, must survive.
  EXPECT_TRUE(platform::process_running(unrelated)) << "a process beside the project was ended";
}

// "" and ".." are refused as relative paths and "/" as the root. HOME points at elsewhere, so that
// folder is refused as the home folder. Both commands quote the path exactly as it was given.
TEST_F(ProjectProcesses, FoldersThatWouldMatchTooMuchAreRefused) {
  testing_support::ScopedEnv home("HOME", (root / "elsewhere").string());
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {"", "the path must be absolute"},
      {"..", "the path must be absolute"},
      {"/", "it is the filesystem root"},
      {(root / "elsewhere").string(), "it is the home folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(find_project_processes(c.path)), "Refusing to search processes for '" + c.path + "': " + c.why);
    EXPECT_EQ(error_of(end_project_processes(c.path)), "Refusing to end processes for '" + c.path + "': " + c.why);
  }
}

// HOME is redirected, so the key goes to a temporary .ssh. The first call creates it with folder
// mode 0700 and a public key line starting "ssh-ed25519 ". The second call reports it as not new
// and leaves the private key's bytes unchanged.
TEST(SshKey, MadeOnceInAPrivateFolderAndThenKept) {
  if (!platform::find_program("ssh-keygen")) GTEST_SKIP() << "ssh-keygen is not installed";
  TempDir home("ssh-home");
  testing_support::ScopedEnv env("HOME", home.str());
  const std::string key = (home / ".ssh/id_ed25519").string();
  EXPECT_EQ(value_of(ensure_ssh_key()), (Json{{"key_path", key}, {"is_newly_generated", true}}));
  struct stat folder {};
  ASSERT_EQ(stat((home / ".ssh").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_THAT(testing_support::read_file(key + ".pub"), ::testing::StartsWith("ssh-ed25519 "));
  const std::string first = testing_support::read_file(key);
  EXPECT_EQ(value_of(ensure_ssh_key()), (Json{{"key_path", key}, {"is_newly_generated", false}}));
  EXPECT_EQ(testing_support::read_file(key), first);
}

TEST(FindPrograms, AnswersTheInstalledOnesInTheOrderAsked) {
  // Missing names are dropped, and the found ones keep the order in which they were asked.
  EXPECT_EQ(value_of(find_programs("nodara-no-such-tool,sh,env")), Json::array({"sh", "env"}));
  EXPECT_EQ(value_of(find_programs("")), Json::array());
  // Each of these is refused: a path, a trailing comma (an empty last name), a leading '-' or '.',
  // a space, or a ';'.
  for (const char* bad : {"../sh", "/bin/sh", "sh,", "-rf", "a b", "sh;id", ".hidden"}) {
    EXPECT_THAT(error_of(find_programs(bad)), ::testing::StartsWith("Invalid program name: '")) << bad;
  }
}

// Sets a file's modification time `age` into the past without following a link.
void age_entry(const fs::path& p, std::chrono::hours age) {
  const auto when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
  // Both the access and the modification time are set. AT_SYMLINK_NOFOLLOW changes a link itself
  // rather than its target.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Binding leaves a socket entry on disk at p. The zeroed address keeps sun_path terminated after
// strncpy, and the caller closes the returned descriptor.
int bind_socket(const fs::path& p) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, p.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << p;
  return fd;
}

// Only old.log (5 bytes) and deep/old.bin (3 bytes) may go: 2 files and 8 bytes. The 2-hour-old
// file, the FIFO, the socket, both links and the folders stay. The 72-hour-old files in the other
// folder prove that links were not followed.
TEST(CleanTempFiles, RemovesOnlyThisUsersOwnOldRegularFiles) {
  TempDir outside("sweep-outside");
  const fs::path kept_target = outside.make("target.txt", "keep me");
  const fs::path outside_old = outside.make("old-outside.txt");
  age_entry(kept_target, std::chrono::hours(72));
  age_entry(outside_old, std::chrono::hours(72));

  TempDir temp("sweep");
  const fs::path old_file = temp.make("old.log", "12345");
  const fs::path old_nested = temp.make("build-cache/deep/old.bin", "123");
  const fs::path fresh = temp.make("fresh.tmp");
  const fs::path old_pipe = temp / "old.fifo";
  ASSERT_EQ(mkfifo(old_pipe.c_str(), 0600), 0);
  const fs::path old_socket = temp / "old.sock";
  const int socket_fd = bind_socket(old_socket);
  const fs::path file_link = temp / "link-to-target";
  const fs::path folder_link = temp / "link-to-folder";
  fs::create_symlink(kept_target, file_link);
  fs::create_directory_symlink(outside.path(), folder_link);
  for (const auto& p : {old_file, old_nested, old_pipe, old_socket, file_link, folder_link}) age_entry(p, std::chrono::hours(48));
  age_entry(fresh, std::chrono::hours(2));
  // Another user's old file (only root can hand a file to someone else).
  const fs::path theirs = temp.make("theirs.log");
  age_entry(theirs, std::chrono::hours(48));
  // chown succeeds only as root. Otherwise theirs.log stays ours and is swept too.
  const bool other_owner = chown(theirs.c_str(), 65534, 65534) == 0;

  // The sweep reads TMPDIR to find its folder.
  testing_support::ScopedEnv tmpdir("TMPDIR", temp.str());
  const Json answer = value_of(clean_temp_files());
  // The socket stays bound until the sweep is done, so it is a live socket entry while the sweep
  // runs.
  close(socket_fd);

  EXPECT_EQ(answer["folder"], temp.str());
  // Without root the "other user's" file is ours after all, and goes.
  EXPECT_EQ(answer["removed_files"], other_owner ? 2 : 3);
  EXPECT_EQ(answer["freed_bytes"], other_owner ? 8 : 9);
  EXPECT_EQ(answer["skipped_files"], 0);
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_FALSE(fs::exists(old_nested));
  EXPECT_TRUE(fs::exists(temp / "build-cache/deep")) << "folders stay";
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(old_pipe)));
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(old_socket)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_link)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_link)));
  EXPECT_EQ(testing_support::read_file(kept_target), "keep me");
  EXPECT_TRUE(fs::exists(outside_old)) << "a linked folder was entered";
  if (other_owner) {
    EXPECT_TRUE(fs::exists(theirs)) << "another user's file was removed";
  }
}

// A TMPDIR that does not exist is still reported as the folder, with all counts at zero and no
// error.
TEST(CleanTempFiles, AMissingTempFolderFreesNothing) {
  TempDir temp("sweep-missing");
  testing_support::ScopedEnv tmpdir("TMPDIR", (temp / "gone").string());
  EXPECT_EQ(value_of(clean_temp_files()), (Json{{"folder", (temp / "gone").string()},
                                                {"removed_files", 0},
                                                {"freed_bytes", 0},
                                                {"skipped_files", 0}}));
}

// Each runner command must be in the table with its argument keys in order and must run
// synchronously.
TEST(RunnerCommands, AreInTheTableWithTheirArgumentKeys) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
  } cases[] = {
      {"find_files_by_pattern", {"path", "pattern"}},
      {"find_project_processes", {"path"}},
      {"end_project_processes", {"path"}},
      {"ensure_ssh_key", {}},
      {"find_programs", {"names"}},
      {"clean_temp_files", {}},
  };
  for (const auto& c : cases) {
    const CommandSpec* spec = command_table().find(c.name);
    ASSERT_NE(spec, nullptr) << c.name;
    EXPECT_EQ(spec->keys, c.keys) << c.name;
    EXPECT_FALSE(spec->async) << c.name;
  }
  // prepare checks the arguments against the keys, and a missing "pattern" is reported by name
  // together with the command.
  auto missing = command_table().prepare("find_files_by_pattern", Json{{"path", "/x"}});
  ASSERT_TRUE(std::holds_alternative<DispatchError>(missing));
  EXPECT_EQ(std::get<DispatchError>(missing).message,
            "invalid argument 'pattern' for command 'find_files_by_pattern': missing");
}

}  // namespace
}  // namespace nodara::runner
