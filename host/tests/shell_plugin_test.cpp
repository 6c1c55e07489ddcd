/*
 * Tests that the shell plugin ends whole process trees, not only the direct child. Each test
 * spawns a bash or npm script that starts a long-lived background process and prints that
 * process's pid. The ShellTrees fixture routes every asynchronous plugin reply and every plugin
 * event through one mutex and condition variable, so a test can block, with a bound, on an answer,
 * a stdout line or a terminated event. Liveness is judged from /proc, so a zombie counts as ended.
 * The tests cover kill_tree when SIGTERM is honoured and when it is ignored, plain kill,
 * end_children at quit, npm's nested node processes, and the refusal of a pid this app did not
 * spawn.
 */
#include "plugins/shell_plugin.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "testing/command_test_support.h"

namespace nodara::host {
namespace {

using namespace std::chrono_literals;
// Upper bound on every wait, so a plugin that never answers fails the test instead of hanging it.
constexpr auto kBound = 20s;

// A process counts as gone once /proc no longer lists it or lists it as a zombie
// (an orphan waits there for init to reap it).
bool process_alive(int pid) {
  // If /proc/<pid>/stat cannot be read, the process no longer exists and counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state letter sits two characters after the last ')', because the command name in
  // parentheses may itself contain spaces or parentheses: in "123 (sleep) S ...", close points at
  // ')' and close + 2 is 'S'.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class ShellTrees : public ::testing::Test {
 protected:
  // Spawns `program args` and returns its pid and the number on its first
  // stdout line, which every fixture below uses to tell a grandchild's pid.
  std::pair<int, int> spawn_reporting(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& cwd = {}) {
    {
      // Clears the previous spawn's output and end flag, so they cannot satisfy this spawn's
      // waits.
      std::lock_guard lock(mutex);
      lines.clear();
      terminated = false;
    }
    Json request{{"program", program}, {"args", args}, {"channel", "tree"}};
    if (!cwd.empty()) request["cwd"] = cwd;
    auto answer = call("spawn", request);
    EXPECT_TRUE(answer.first) << answer.second.dump();
    // A failed spawn returns pids 0 and 0, which the callers' liveness checks then reject.
    if (!answer.first) return {0, 0};
    const int pid = answer.second["pid"].get<int>();
    std::unique_lock lock(mutex);
    // Waits for the first stdout line, which each script prints with `echo $!`, the pid of its
    // background process.
    EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return !lines.empty(); })) << "no pid line from " << program;
    // If the wait timed out, the grandchild pid is reported as 0 instead of calling stoi on an
    // empty list.
    return {pid, lines.empty() ? 0 : std::stoi(lines.front())};
  }

  // Turns the callback-based shell.call into a blocking call: the reply may come from another
  // thread, so answer is set under the mutex and announced through changed.
  std::pair<bool, Json> call(const std::string& operation, const Json& args) {
    std::optional<std::pair<bool, Json>> answer;
    shell.call(operation, args, [&](bool ok, Json value) {
      std::lock_guard lock(mutex);
      answer.emplace(ok, std::move(value));
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return answer.has_value(); })) << "shell." << operation;
    // Without an answer this returns (false, "no answer"), so tests fail on the content instead of
    // crashing.
    return answer.value_or(std::make_pair(false, Json("no answer")));
  }

  bool wait_terminated() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return terminated; });
  }

  // Checks each pid in turn against one shared deadline, polling every 10 ms, so the whole call
  // takes at most about kBound.
  static bool wait_gone(std::initializer_list<int> pids) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (int pid : pids) {
      while (process_alive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
      }
    }
    return true;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  bool terminated = false;
  // pool is declared before shell, so it is built first and destroyed after shell.
  boost::asio::thread_pool pool{4};
  // Event handler: stdout events append their lines and terminated events set the flag; every
  // event notifies, so each waiter re-checks its own condition.
  ShellPlugin shell{pool, [this](const std::string&, Json payload) {
                      std::lock_guard lock(mutex);
                      if (payload["kind"] == "stdout")
                        for (const auto& line : payload["lines"]) lines.push_back(line.get<std::string>());
                      if (payload["kind"] == "terminated") terminated = true;
                      changed.notify_all();
                    }};
};

TEST_F(ShellTrees, ATreeKillEndsTheChildAndItsGrandchild) {
  // bash backgrounds sleep, prints its pid and then waits, which keeps the child alive as long as
  // sleep runs.
  auto [child, grandchild] = spawn_reporting("bash", {"-c", "sleep 300 & echo $!; wait"});
  ASSERT_TRUE(process_alive(child) && process_alive(grandchild));
  auto answer = call("kill_tree", {{"pid", child}});
  ASSERT_TRUE(answer.first) << answer.second.dump();
  // forced is false here because bash and sleep honour SIGTERM; the next test expects true when
  // they ignore it.
  EXPECT_EQ(answer.second, Json({{"forced", false}}));
  // These checks run right after the reply, so kill_tree must answer only once the tree is gone.
  EXPECT_FALSE(process_alive(child));
  EXPECT_FALSE(process_alive(grandchild));
  EXPECT_TRUE(wait_terminated());
}

TEST_F(ShellTrees, ATreeThatIgnoresSigtermIsKilled) {
  // The ignored SIGTERM is inherited by the grandchild too.
  auto [child, grandchild] = spawn_reporting("bash", {"-c", "trap '' TERM; sleep 300 & echo $!; wait"});
  // With SIGTERM ignored by both processes, kill_tree can only end them by escalating, which
  // forced reports.
  auto answer = call("kill_tree", {{"pid", child}});
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_EQ(answer.second, Json({{"forced", true}}));
  EXPECT_FALSE(process_alive(child));
  EXPECT_FALSE(process_alive(grandchild));
}

TEST_F(ShellTrees, KillEndsTheWholeTreeAtOnce) {
  auto [child, grandchild] = spawn_reporting("bash", {"-c", "trap '' TERM; sleep 300 & echo $!; wait"});
  ASSERT_TRUE(call("kill", {{"pid", child}}).first);
  // Polls instead of checking once, because kill may answer before the processes have exited.
  EXPECT_TRUE(wait_gone({child, grandchild})) << "the tree outlived kill";
}

// The child ends at once; the background process it left (not holding its
// output) lives on in its group and is still reached.
TEST_F(ShellTrees, WhatAnEndedChildLeftBehindIsStillReachedAndEndedAtQuit) {
  // The background sleep has its streams redirected, so it does not hold the child's output open,
  // and bash exits right after echo.
  auto [child, left_behind] = spawn_reporting("bash", {"-c", "sleep 300 </dev/null >/dev/null 2>&1 & echo $!"});
  ASSERT_TRUE(wait_terminated());
  ASSERT_TRUE(process_alive(left_behind));
  // end_children must reach the left-behind process even though its direct parent has already
  // ended.
  shell.end_children(2s);
  EXPECT_TRUE(wait_gone({left_behind})) << "a process the child left behind outlived the app";
  // kill_tree on the old child pid now fails, showing the ended tree is no longer tracked.
  EXPECT_FALSE(call("kill_tree", {{"pid", child}}).first) << "an ended tree must be forgotten";
}

TEST_F(ShellTrees, QuittingLeavesNoDescendantOfManyChildren) {
  std::vector<int> pids;
  for (int i = 0; i < 3; ++i) {
    // Three trees that all ignore SIGTERM, so end_children must escalate for each of them.
    auto [child, grandchild] = spawn_reporting("bash", {"-c", "trap '' TERM; sleep 300 & echo $!; wait"});
    pids.push_back(child);
    pids.push_back(grandchild);
  }
  shell.end_children(1s);
  for (int pid : pids) EXPECT_TRUE(wait_gone({pid})) << pid << " outlived the app";
}

// npm runs the script through a shell, which starts node, which starts another node.
TEST_F(ShellTrees, NpmAndTheNodeProcessesItStartsAllEnd) {
  if (!platform::find_program("npm") || !platform::find_program("node")) GTEST_SKIP() << "npm/node not installed";
  testing_support::TempDir project("npm-tree");
  // The dev script runs server.js, whose first stdout line is the pid of the node worker it
  // spawns; spawn_reporting picks up that line.
  project.make("package.json", R"({"name":"tree","version":"1.0.0","scripts":{"dev":"node server.js"}})");
  project.make("server.js", R"(
const { spawn } = require('child_process');
const worker = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
console.log(worker.pid);
setInterval(() => {}, 1000);
)");
  testing_support::ScopedEnv no_update("npm_config_update_notifier", "false");
  // Runs npm inside the temporary project folder, passed as cwd.
  auto [npm, worker] = spawn_reporting("npm", {"run", "--silent", "dev"}, project.str());
  // A worker pid of 0 means no pid line arrived.
  ASSERT_GT(worker, 0);
  ASSERT_TRUE(process_alive(worker));
  auto answer = call("kill_tree", {{"pid", npm}});
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_FALSE(process_alive(npm));
  EXPECT_FALSE(process_alive(worker)) << "npm's node grandchild survived";
}

TEST_F(ShellTrees, OnlyChildrenOfThisAppCanBeStopped) {
  // pid 1 was never spawned by this plugin, so the call must be refused with this exact message
  // instead of sending a signal.
  auto answer = call("kill_tree", {{"pid", 1}});
  EXPECT_EQ(answer, std::make_pair(false, Json("no running child with pid 1")));
}

}  // namespace
}  // namespace nodara::host
