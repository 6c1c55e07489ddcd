// A child that floods its output: every line reaches the page in order, many lines per event,
// and while the page is behind the child is held back instead of its output piling up.
#include "plugins/shell_plugin.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nodara::host {
namespace {

using namespace std::chrono_literals;
// Upper bound on every wait, so a hung child or a missing event fails the test instead of blocking
// it.
constexpr auto kBound = 30s;

// Reads from /proc the kernel function the process is sleeping in; an unreadable file yields an
// empty string.
std::string wait_channel(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string text;
  std::getline(in, text);
  return text;
}

class ShellOutputFlow : public ::testing::Test {
 protected:
  int spawn(const std::vector<std::string>& args) {
    std::optional<Json> answer;
    // seq prints one number per line, so the line at index i should read i + 1.
    shell.call("spawn", {{"program", "seq"}, {"args", args}, {"channel", "flood"}}, [&](bool ok, Json value) {
      EXPECT_TRUE(ok) << value.dump();
      std::lock_guard lock(mutex);
      // A failed spawn still stores a value, pid 0, so the waiting thread wakes.
      answer = ok ? value["pid"] : Json(0);
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return answer.has_value(); })) << "spawn was not answered";
    // If no answer came within the bound, 0 is returned instead of reading an empty optional.
    return answer.value_or(Json(0)).get<int>();
  }

  bool wait_terminated() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return terminated; });
  }

  void open_gate() {
    {
      std::lock_guard lock(mutex);
      gate_open = true;
    }
    changed.notify_all();
  }

  // Every line from 1 to `n`, in order.
  void expect_counted_to(long n) {
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
      if (lines[static_cast<size_t>(i)] != std::to_string(i + 1)) {
        FAIL() << "line " << i + 1 << " reads " << lines[static_cast<size_t>(i)];
      }
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  int events = 0;
  bool terminated = false;
  bool gate_open = true;
  boost::asio::thread_pool pool{4};
  // stdout events carry a batch of lines, so comparing the event count with the line count shows
  // batching. The second callback blocks while gate_open is false, and the second test expects no
  // stdout events during that time.
  ShellPlugin shell{pool,
                    [this](const std::string&, Json payload) {
                      std::lock_guard lock(mutex);
                      if (payload["kind"] == "stdout") {
                        ++events;
                        for (const auto& line : payload["lines"]) lines.push_back(line.get<std::string>());
                      }
                      if (payload["kind"] == "terminated") terminated = true;
                      changed.notify_all();
                    },
                    // The page: behind while the gate is shut.
                    [this] {
                      std::unique_lock lock(mutex);
                      changed.wait(lock, [this] { return gate_open; });
                    }};
};

TEST_F(ShellOutputFlow, AFloodArrivesWholeAndInOrderInFarFewerEventsThanLines) {
  spawn({"1", "200000"});
  ASSERT_TRUE(wait_terminated()) << "the child's end was never reported";
  expect_counted_to(200000);
  std::lock_guard lock(mutex);
  // Fewer than 2000 events for 200000 lines means more than 100 lines per event on average.
  EXPECT_LT(events, 200000 / 100) << "lines were passed on one by one";
}

TEST_F(ShellOutputFlow, WhileThePageIsBehindTheChildIsHeldBack) {
  {
    std::lock_guard lock(mutex);
    // Shut before the spawn so that no output can be passed on before the check below.
    gate_open = false;
  }
  // Far more than a pipe holds.
  const int pid = spawn({"1", "1000000"});
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  // Polls every 10 ms until the child sleeps in pipe_write, which happens once its pipe is full
  // and nothing drains it.
  while (wait_channel(pid).find("pipe_write") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the child was never held back writing its output (waits in " << wait_channel(pid) << ")";
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, 0) << "output was passed on while the page was behind";
  }
  // Opening the gate lets the blocked callback return; all million lines must then arrive in
  // order.
  open_gate();
  ASSERT_TRUE(wait_terminated()) << "the child did not finish once the page caught up";
  expect_counted_to(1000000);
}

}  // namespace
}  // namespace nodara::host
