// Loading a workspace natively (stack + git summary per project) against the
// bare cost of the git status calls it makes, over the same project folders.
//   nodara-bench-workspace-status WORKSPACE [ROUNDS]
#include "core/dispatcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

// The current environment, handed to the spawned git so it runs as it would from a shell.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// git status run straight from here: spawn, read stdout to the end, wait.
void direct_git_status(const std::string& folder) {
  // Both pipe ends are close-on-exec; only the dup2 copy onto stdout reaches the child.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::exit(3);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The child changes into the project folder before running, matching a git status run inside it.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char arg0[] = "git", arg1[] = "status", arg2[] = "--porcelain=v1", arg3[] = "-b";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t pid;
  // Any spawn failure ends the benchmark with exit code 3.
  if (::posix_spawnp(&pid, "git", &actions, nullptr, argv, environ) != 0) std::exit(3);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buffer[65536];
  // Output is drained and discarded; reading to EOF keeps git from blocking on a full pipe and
  // times the whole run.
  while (::read(fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(fds[0]);
  int status;
  ::waitpid(pid, &status, 0);
}

// Sorts a copy. An even count averages the two middle values: 4 samples give (v[1]+v[2])/2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: nodara-bench-workspace-status WORKSPACE [ROUNDS]\n";
    return 2;
  }
  // Seven rounds unless a second argument is given.
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
  std::vector<std::string> projects;
  // Only direct sub-folders of the workspace become projects; sorting fixes the visiting order
  // across rounds.
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_directory()) projects.push_back(entry.path().string());
  }
  std::sort(projects.begin(), projects.end());

  const auto& table = nodara::command_table();
  auto native_round = [&] {
    int dirty = 0;
    for (const auto& path : projects) {
      const nodara::Json args{{"path", path}};
      (void)std::get<nodara::PreparedCall>(table.prepare("detect_project_stack", args)).run();
      const auto summary = std::get<nodara::PreparedCall>(table.prepare("check_git_status", args)).run();
      // Reading is_dirty keeps the result in use and gives the dirty count printed later.
      dirty += summary.json()["is_dirty"].get<bool>() ? 1 : 0;
    }
    return dirty;
  };
  auto direct_round = [&] {
    for (const auto& path : projects) direct_git_status(path);
  };

  // One untimed pass of each comes first, so neither side pays for a cold cache.
  native_round();  // warm the page cache and git's index stat data
  direct_round();
  std::vector<double> native_ms, direct_ms;
  int dirty = 0;
  // Each round times the direct pass, then the native pass, back to back over the same folders.
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    direct_round();
    auto t1 = Clock::now();
    dirty = native_round();
    auto t2 = Clock::now();
    direct_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    native_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double d = median(direct_ms), n = median(native_ms);
  std::printf("projects: %zu (dirty: %d), rounds: %d\n", projects.size(), dirty, rounds);
  std::printf("git status direct:                         median %.1f ms (%.2f ms per project)\n", d,
              d / static_cast<double>(projects.size()));
  std::printf("detect_project_stack + check_git_status:   median %.1f ms (%.2f ms per project)\n", n,
              n / static_cast<double>(projects.size()));
  // A ratio above 1 means the native path is slower than the bare git calls.
  std::printf("ratio: %.3f (target <= 1.15)\n", n / d);
  return 0;
}
