// The git-state refresh of a workspace through the host's command runner (one
// lane per project folder, at most four at once) against the same
// `git status --porcelain=v1 -b` runs one after another; and the same refresh
// while a clone hangs on a server that never answers.
//   nodara-bench-command-lanes WORKSPACE [ROUNDS]
#include "app/command_runner.h"

#include <boost/asio/thread_pool.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Passed to posix_spawnp so git runs with the bench's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nodara::Json;

// The baseline: git runs directly without the command runner, and its output is read and thrown
// away.
void direct_git_status(const std::string& folder) {
  int fds[2];
  // With O_CLOEXEC both pipe ends close in git at exec; only the copy made onto descriptor 1 stays
  // open there.
  if (::pipe2(fds, O_CLOEXEC) != 0) std::exit(3);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char arg0[] = "git", arg1[] = "status", arg2[] = "--porcelain=v1", arg3[] = "-b";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "git", &actions, nullptr, argv, environ) != 0) std::exit(3);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buffer[65536];
  // Draining the pipe keeps git from blocking on a full pipe buffer.
  while (::read(fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(fds[0]);
  // waitpid reaps git so that no zombie processes pile up over the rounds.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends check_git_status for every folder, `batch` at a time (0: all at once), and waits for every answer.
double host_refresh(nodara::host::CommandRunner& runner, const std::vector<std::string>& folders, std::size_t batch) {
  std::mutex mutex;
  std::condition_variable done;
  std::size_t answered = 0, failed = 0;
  const auto start = Clock::now();
  // With batch 0 the step is the whole list, making one pass. With 10 folders and batch 4, the
  // loop waits at 4, 8 and 10 answers.
  const std::size_t step = batch == 0 ? folders.size() : batch;
  for (std::size_t first = 0; first < folders.size(); first += step) {
    const std::size_t last = std::min(folders.size(), first + step);
    for (std::size_t i = first; i < last; ++i) {
      // The callback uses these locals by reference; the final wait for every answer keeps them
      // alive until the last callback has run.
      runner.invoke("check_git_status", Json{{"path", folders[i]}}, [&](bool ok, Json) {
        std::lock_guard lock(mutex);
        ++answered;
        if (!ok) ++failed;
        done.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    // answered counts across all batches, so it is compared with last rather than with the batch
    // size.
    done.wait(lock, [&] { return answered == last; });
  }
  if (failed) std::fprintf(stderr, "%zu status calls failed\n", failed);
  return ms_since(start);
}

// Takes the vector by value so the caller's order is kept. For an even count it takes the upper
// middle, so of 4 values the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORKSPACE [ROUNDS]\n", argv[0]);
    return 2;
  }
  // A non-numeric or non-positive count becomes 1, so every result vector gets at least one entry.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.is_directory()) folders.push_back(entry.path().string());
  std::sort(folders.begin(), folders.end());

  // The runner is given a pool with a single thread.
  boost::asio::thread_pool pool(1);
  nodara::host::CommandRunner runner(pool);
  for (const auto& f : folders) direct_git_status(f);  // warm the page cache
  // A warm-up pass through the runner, so first-call costs stay out of the timed rounds.
  host_refresh(runner, folders, 0);

  std::vector<double> sequential, all_at_once, batches_of_4, during_clone;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (const auto& f : folders) direct_git_status(f);
    sequential.push_back(ms_since(start));
    all_at_once.push_back(host_refresh(runner, folders, 0));
    batches_of_4.push_back(host_refresh(runner, folders, 4));
  }

  // A clone that hangs: the kernel accepts git's connection, nobody answers.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // git must not inherit it
  // The zeroed address leaves the port at 0, so bind takes a free port that getsockname then reads
  // back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The backlog lets the kernel complete git's connection without any accept, so git waits for an
  // answer that never comes.
  listen(listener, 4);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const auto clone_target = std::filesystem::temp_directory_path() / ("nodara-bench-clone-" + std::to_string(getpid()));
  std::filesystem::create_directories(clone_target);
  std::mutex mutex;
  std::condition_variable cloned;
  bool clone_answered = false;
  // The callback ignores the result, because only the arrival of an answer matters here.
  runner.invoke("clone_repo",
                Json{{"repoUrl", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/team/app.git"},
                     {"basePath", clone_target.string()}},
                [&](bool, Json) {
                  std::lock_guard lock(mutex);
                  clone_answered = true;
                  cloned.notify_all();
                });
  for (int r = 0; r < rounds; ++r) during_clone.push_back(host_refresh(runner, folders, 4));
  // Sampled before the listener closes, so "ENDED EARLY" means the clone answered while the
  // measurements were still running.
  const bool clone_still_running = [&] {
    std::lock_guard lock(mutex);
    return !clone_answered;
  }();
  // Closing the listener drops the connection it never accepted, which lets the hanging clone end.
  close(listener);
  {
    std::unique_lock lock(mutex);
    // The clone's answer is awaited before its target folder is removed.
    cloned.wait(lock, [&] { return clone_answered; });
  }
  std::filesystem::remove_all(clone_target);

  const double seq = median(sequential);
  std::printf("projects: %zu, rounds: %d (medians)\n", folders.size(), rounds);
  std::printf("git status one after another:          %8.1f ms\n", seq);
  // A ratio below 1 means the runner beat the sequential runs; the 0.65 target is only printed and
  // never checked.
  std::printf("host refresh, all queued at once:      %8.1f ms  (%.3fx; target <= 0.65x)\n", median(all_at_once),
              median(all_at_once) / seq);
  std::printf("host refresh, page batches of 4:       %8.1f ms  (%.3fx)\n", median(batches_of_4), median(batches_of_4) / seq);
  std::printf("host refresh (batches of 4) while a clone hangs: %8.1f ms  (%.3fx of the quiet batches; clone %s)\n",
              median(during_clone), median(during_clone) / median(batches_of_4),
              clone_still_running ? "still running throughout" : "ENDED EARLY");
  return 0;
}
