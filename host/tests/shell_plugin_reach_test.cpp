// The shell plug-in's own checks (the program scopes are checked before it runs):
// the environment a page may pass, and that `write`, `kill` and `kill_tree` reach only
// children this plug-in spawned.
#include "plugins/shell_plugin.h"
#include "plugin_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>

extern char** environ;

namespace nodara::host {
namespace {

using testing_support::Answer;
using testing_support::call;

class ShellPluginTest : public ::testing::Test {
 protected:
  // Waits (bounded) until an event on `channel` has every field of `wanted`.
  bool wait_for_event(const std::string& channel, const Json& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& [c, payload] : events_) {
        if (c != channel) continue;
        bool all = true;
        for (const auto& [key, value] : wanted.items()) all = all && payload.contains(key) && payload.at(key) == value;
        if (all) return true;
      }
      return false;
    });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
  boost::asio::thread_pool pool_{2};
  ShellPlugin plugin_{pool_, [this](const std::string& channel, Json payload) {
                        {
                          std::lock_guard lock(mutex_);
                          events_.emplace_back(channel, std::move(payload));
                        }
                        changed_.notify_all();
                      }};
};

TEST_F(ShellPluginTest, TheEnvironmentMustBeAnObjectOfNamedStrings) {
  const Json bad[] = {
      Json::array({"A=1"}),
      Json("A=1"),
      Json{{"", "empty name"}},
      Json{{"A=B", "name with ="}},
      Json{{"NUMBER", 5}},
      Json{{"NESTED", {{"x", "y"}}}},
  };
  for (const char* operation : {"execute", "spawn"}) {
    for (const auto& env : bad) {
      Answer a = call(plugin_, operation,
                      {{"program", "printenv"}, {"args", Json::array()}, {"env", env}, {"channel", "env-check"}});
      EXPECT_FALSE(a.ok) << operation << " ran with env " << env.dump();
      EXPECT_EQ(a.error(), std::string("invalid argument 'env' for shell.") + operation + ": expected an object of strings")
          << env.dump();
    }
  }
  // A proper one reaches the program, replacing an inherited value of the same name.
  setenv("NODARA_SHELL_TEST_VALUE", "inherited", 1);
  Answer ok = call(plugin_, "execute",
                   {{"program", "printenv"}, {"args", {"NODARA_SHELL_TEST_VALUE"}}, {"env", {{"NODARA_SHELL_TEST_VALUE", "given"}}}});
  unsetenv("NODARA_SHELL_TEST_VALUE");
  ASSERT_TRUE(ok.ok) << ok.error();
  EXPECT_EQ(ok.value["stdout"], "given\n");
}

TEST_F(ShellPluginTest, WriteAndKillReachOnlyChildrenThisPluginSpawned) {
  // A process of the same user that the plug-in did not start.
  pid_t stranger = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "300";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&stranger, sleep_path, nullptr, nullptr, argv, environ), 0);

  for (const char* operation : {"write", "kill", "kill_tree"}) {
    Answer a = call(plugin_, operation, {{"pid", stranger}, {"data", "input\n"}});
    EXPECT_FALSE(a.ok) << operation << " reached a process the app did not spawn";
    EXPECT_EQ(a.error(), "no running child with pid " + std::to_string(stranger)) << operation;
  }
  int status = 0;
  EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the stranger was ended";
  kill(stranger, SIGKILL);
  waitpid(stranger, &status, 0);

  // Its own child takes input and can be killed; once it has ended its pid is refused too.
  Answer spawned = call(plugin_, "spawn", {{"program", "cat"}, {"args", Json::array()}, {"channel", "own"}});
  ASSERT_TRUE(spawned.ok) << spawned.error();
  const Json pid = spawned.value["pid"];
  EXPECT_TRUE(call(plugin_, "write", {{"pid", pid}, {"data", "hello\n"}}).ok);
  EXPECT_TRUE(wait_for_event("own", {{"kind", "stdout"}, {"lines", {"hello"}}})) << "the child's echo never came";
  EXPECT_TRUE(call(plugin_, "kill", {{"pid", pid}}).ok);
  EXPECT_TRUE(wait_for_event("own", {{"kind", "terminated"}, {"code", nullptr}}))
      << "the child's end by a signal was never reported";
  EXPECT_EQ(call(plugin_, "kill", {{"pid", pid}}).error(), "no running child with pid " + pid.dump());
  EXPECT_EQ(call(plugin_, "write", {{"pid", pid}, {"data", "x"}}).error(), "no running child with pid " + pid.dump());
}

}  // namespace
}  // namespace nodara::host
