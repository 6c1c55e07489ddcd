#include "app/command_runner.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/command_test_support.h"

namespace nodara::host {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 20s;  // every wait ends with a message rather than hanging the suite

// Shared state of the stand-in commands: what ran, in which order, and gates
// that hold a command until the test (or another command) opens them.
struct Stage {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> ran;  // (folder, tag)
  std::map<std::string, bool> open_gates;
  int running = 0;
  int most_running = 0;
  int answered = 0;

  void record(const std::string& folder, const std::string& tag) {
    std::lock_guard lock(mutex);
    ran.emplace_back(folder, tag);
    changed.notify_all();
  }
  void open(const std::string& gate) {
    std::lock_guard lock(mutex);
    open_gates[gate] = true;
    changed.notify_all();
  }
  // Holds the calling command until `gate` opens; false when it never did.
  bool hold(const std::string& gate) {
    std::unique_lock lock(mutex);
    most_running = std::max(most_running, ++running);
    changed.notify_all();
    bool opened = changed.wait_for(lock, kBound, [&] { return open_gates[gate]; });
    --running;
    return opened;
  }
  template <class Predicate>
  bool wait_until(Predicate done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return done(); });
  }
};

class Runner : public ::testing::Test {
 protected:
  Runner() {
    table.add({"record", {"path", "tag"}, [this](const CommandArgs& a) {
                 stage.record(a[0], a[1]);
                 return CommandResult::value(nullptr);
               }});
    table.add({"record_script", {"projectPath", "tag"}, [this](const CommandArgs& a) {
                 stage.record(a[0], a[1]);
                 return CommandResult::value(nullptr);
               }});
    table.add({"record_global", {"tag"}, [this](const CommandArgs& a) {
                 stage.record("", a[0]);
                 return CommandResult::value(nullptr);
               }});
    table.add({"hold", {"path", "gate"}, [this](const CommandArgs& a) {
                 return stage.hold(a[1]) ? CommandResult::value(nullptr) : CommandResult::error("gate never opened");
               }});
    table.add({"hold_global", {"gate"}, [this](const CommandArgs& a) {
                 return stage.hold(a[0]) ? CommandResult::value(nullptr) : CommandResult::error("gate never opened");
               }});
    // Opens a gate: proves it ran while the command holding that gate was still running.
    table.add({"open", {"path", "gate"}, [this](const CommandArgs& a) {
                 stage.open(a[1]);
                 return CommandResult::value(nullptr);
               }});
  }

  void call(const std::string& command, Json args) {
    runner.invoke(command, args, [this, command](bool ok, Json value) {
      std::lock_guard lock(stage.mutex);
      if (!ok) failures.push_back(command + ": " + value.dump());
      ++stage.answered;
      stage.changed.notify_all();
    });
  }
  bool all_answered(int count) {
    return stage.wait_until([&] { return stage.answered == count; });
  }

  Stage stage;
  std::vector<std::string> failures;
  CommandTable table;
  boost::asio::thread_pool pool{1};
  CommandRunner runner{pool, table};
};

TEST_F(Runner, CallsForOneFolderRunInArrivalOrderWhateverItsSpelling) {
  const std::vector<std::vector<std::string>> spellings = {
      {"/p/a", "/p/a/", "/p/./a", "/p/b/../a"}, {"/p/b", "/p/b/"}, {"/p/c"}};
  int sent = 0;
  for (int i = 0; i < 40; ++i) {
    for (std::size_t f = 0; f < spellings.size(); ++f) {
      const auto& forms = spellings[f];
      const std::string& path = forms[static_cast<std::size_t>(i) % forms.size()];
      call(i % 3 == 0 ? "record_script" : "record",
           i % 3 == 0 ? Json{{"projectPath", path}, {"tag", std::to_string(i)}}
                      : Json{{"path", path}, {"tag", std::to_string(i)}});
      ++sent;
    }
  }
  ASSERT_TRUE(all_answered(sent)) << stage.answered << " of " << sent << " answered";
  EXPECT_TRUE(failures.empty());
  std::map<std::string, std::vector<int>> by_folder;
  for (const auto& [path, tag] : stage.ran) by_folder[std::filesystem::path(path).lexically_normal().string().substr(0, 4)].push_back(std::stoi(tag));
  ASSERT_EQ(by_folder.size(), 3u);
  for (const auto& [folder, tags] : by_folder) {
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << folder << " ran out of order";
    EXPECT_EQ(tags.size(), 40u) << folder;
  }
}

TEST_F(Runner, DifferentFoldersRunSideBySide) {
  // "a" holds until a command for "b" opens its gate: it can only finish if both run at once.
  call("hold", {{"path", "/p/a"}, {"gate", "b-ran"}});
  call("open", {{"path", "/p/b"}, {"gate", "b-ran"}});
  ASSERT_TRUE(all_answered(2));
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(stage.most_running, 1);
}

TEST_F(Runner, ACallWaitsForTheCallBeforeItOnTheSameFolder) {
  call("hold", {{"path", "/p/a"}, {"gate", "release"}});
  call("record", {{"path", "/p/a/"}, {"tag", "after"}});
  call("record", {{"path", "/p/other"}, {"tag", "elsewhere"}});
  ASSERT_TRUE(stage.wait_until([&] { return stage.ran.size() == 1 && stage.running == 1; }))
      << "the other folder's call did not run while the first folder was held";
  EXPECT_EQ(stage.ran.front().second, "elsewhere");
  stage.open("release");
  ASSERT_TRUE(all_answered(3));
  EXPECT_EQ(stage.ran.back(), std::make_pair(std::string("/p/a/"), std::string("after")));
}

TEST_F(Runner, AtMostFourCallsRunAtOnce) {
  for (int i = 0; i < 8; ++i) call("hold", {{"path", "/p/" + std::to_string(i)}, {"gate", "release"}});
  ASSERT_TRUE(stage.wait_until([&] { return stage.running == 4; })) << "four folders never ran at once";
  stage.open("release");
  ASSERT_TRUE(all_answered(8));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(stage.most_running, 4);
}

TEST_F(Runner, ACallWithoutAFolderTakesNoneOfTheFoursPlaces) {
  call("hold_global", {{"gate", "release"}});
  for (int i = 0; i < 4; ++i) call("hold", {{"path", "/p/" + std::to_string(i)}, {"gate", "release"}});
  ASSERT_TRUE(stage.wait_until([&] { return stage.running == 5; })) << "four folders and the no-folder call never ran at once";
  stage.open("release");
  ASSERT_TRUE(all_answered(5));
}

TEST_F(Runner, CallsWithoutAFolderKeepOneOrderAndDoNotHoldUpFolders) {
  call("hold_global", {{"gate", "release"}});
  for (int i = 0; i < 5; ++i) call("record_global", {{"tag", std::to_string(i)}});
  call("record", {{"path", "/p/a"}, {"tag", "folder"}});
  ASSERT_TRUE(stage.wait_until([&] { return stage.ran.size() == 1; }));
  EXPECT_EQ(stage.ran.front().second, "folder") << "a call without a folder ran before the one ahead of it ended";
  stage.open("release");
  ASSERT_TRUE(all_answered(7));
  std::vector<std::string> global;
  for (const auto& [path, tag] : stage.ran)
    if (path.empty()) global.push_back(tag);
  EXPECT_EQ(global, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(Runner, RefusalsAnswerAtOnceWithTheShellTexts) {
  std::vector<std::pair<bool, Json>> answers;
  runner.invoke("nope", Json::object(), [&](bool ok, Json v) { answers.emplace_back(ok, v); });
  runner.invoke("record", {{"tag", "x"}}, [&](bool ok, Json v) { answers.emplace_back(ok, v); });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(false, Json("unknown command: nope")));
  EXPECT_EQ(answers[1], std::make_pair(false, Json("invalid argument 'path' for command 'record': missing")));
}

// With the product's commands and real git: a clone stuck on a server that
// never answers does not delay the git state of another project.
TEST(RunnerWithGit, AStatusAnswersWhileACloneIsStuck) {
  if (!platform::find_program("git")) GTEST_SKIP() << "git is not installed";
  testing_support::isolate_git_environment();
  testing_support::TempDir root("runner");
  testing_support::git(root.path(), {"init", "repo"});

  // Accepts nothing: the kernel completes git's connection and its request goes unanswered.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // git must not inherit it
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/team/app.git";

  boost::asio::thread_pool pool(1);
  CommandRunner runner(pool);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::pair<bool, Json>> clone, status;
  auto keep = [&](std::optional<std::pair<bool, Json>>& slot) {
    return [&](bool ok, Json value) {
      std::lock_guard lock(mutex);
      slot.emplace(ok, std::move(value));
      changed.notify_all();
    };
  };
  runner.invoke("clone_repo", {{"repoUrl", url}, {"basePath", root.str()}}, keep(clone));
  runner.invoke("check_git_status", {{"path", (root / "repo").string()}}, keep(status));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return status.has_value(); })) << "the status waited for the clone";
    EXPECT_TRUE(status->first) << status->second.dump();
    EXPECT_FALSE(clone.has_value()) << "the clone ended early: " << clone->second.dump();
  }
  close(listener);  // the pending connection is reset and git gives up
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return clone.has_value(); })) << "the clone never ended";
  EXPECT_FALSE(clone->first);
}

}  // namespace
}  // namespace nodara::host
