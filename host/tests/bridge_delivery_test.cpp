// Events on their way to the page: one evaluation at a time, bounded batches, producers held
// back while the page is behind, and released for good once the event loop has ended.
#include "app/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace nodara::host {
namespace {

using namespace std::chrono_literals;

// A window whose main loop the test turns by hand and whose page finishes scripts on demand.
class ManualPlatform final : public DesktopPlatform {
 public:
  std::optional<std::string> open_display(int&, char**&) override { return std::nullopt; }
  std::optional<std::string> check_web_runtime() override { return std::nullopt; }
  void register_app_scheme(const std::string&, AssetResolver) override {}
  void add_start_script(const std::string&, const std::vector<std::string>&) override {}
  void enable_automation(const std::string&, const std::string&) override {}
  void create_main_window(const WindowConfig&, PageHooks) override {}
  void evaluate_script(const std::string& source, std::function<void()> done) override {
    running.push_back({source, std::move(done)});
  }
  std::string page_url() override { return "nodara-app://localhost/index.html"; }
  bool focus_main_window() override { return true; }
  bool unminimize_main_window() override { return true; }
  void show_message_dialog(const MessageDialogOptions&, std::function<void(bool)>) override {}
  void show_open_dialog(const OpenDialogOptions&, std::function<void(std::vector<std::string>)>) override {}
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex);
    loop.push_back(std::move(task));
  }
  void post_to_main_after(std::chrono::milliseconds, std::function<void()>) override {}
  void release_start_up_memory(std::function<void(ReleasedMemory)>) override {}
  int run() override { return 0; }
  void fatal(const std::string&) override {}

  // Runs what was posted to the main loop until nothing is left.
  void turn() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (loop.empty()) return;
        task = std::move(loop.front());
        loop.pop_front();
      }
      task();
    }
  }
  // The page finishes the oldest script it was given.
  std::string finish_one() {
    auto [source, done] = std::move(running.front());
    running.pop_front();
    done();
    return source;
  }

  std::mutex mutex;
  std::deque<std::function<void()>> loop;
  std::deque<std::pair<std::string, std::function<void()>>> running;
};

class BridgeDelivery : public ::testing::Test {
 protected:
  ManualPlatform platform;
  Bridge bridge{platform, {"nodara-app://localhost"}, "token", BridgeRoutes{}};
};

TEST_F(BridgeDelivery, OneEvaluationAtATimeInBoundedBatchesAndInOrder) {
  const std::string line(100, 'x');
  const int events = 3000;  // several batches' worth
  auto payload = [&line](int i) { return "event " + std::to_string(i) + " " + line; };
  for (int i = 0; i < events; ++i) bridge.emit("out", Json(payload(i)));
  platform.turn();
  std::string seen;
  int evaluations = 0;
  while (!platform.running.empty()) {
    ASSERT_EQ(platform.running.size(), 1u) << "a second script was sent before the page ran the first";
    const std::string batch = platform.finish_one();
    EXPECT_LE(batch.size(), Bridge::kBatchBytes + 1024) << "one evaluation carried too much";
    seen += batch;
    ++evaluations;
    platform.turn();
  }
  EXPECT_GT(evaluations, 1);
  // Every event arrived, in the order it was emitted.
  std::size_t at = 0;
  for (int i = 0; i < events; ++i) {
    at = seen.find(payload(i), at);
    ASSERT_NE(at, std::string::npos) << "event " << i << " is missing or out of order";
  }
}

TEST_F(BridgeDelivery, AProducerWaitsWhileThePageIsBehindAndGoesOnOnceItCaughtUp) {
  // Far more than the page may be behind with.
  const std::string chunk(64 * 1024, 'x');
  for (std::size_t sent = 0; sent <= 2 * Bridge::kBacklogBytes; sent += chunk.size()) bridge.emit("out", Json(chunk));
  platform.turn();
  ASSERT_EQ(platform.running.size(), 1u);
  std::atomic<bool> through{false};
  std::thread producer([&] {
    bridge.wait_for_room();
    through = true;
  });
  // The page catches up, one script at a time, until the producer is let through.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!through) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the producer was never let through";
    if (!platform.running.empty()) platform.finish_one();
    platform.turn();
    std::this_thread::sleep_for(1ms);
  }
  producer.join();
}

TEST_F(BridgeDelivery, AfterCloseNoProducerWaitsAndNothingMoreIsSent) {
  for (int i = 0; i < 40; ++i) bridge.emit("out", Json(std::string(64 * 1024, 'x')));
  platform.turn();
  bridge.close();
  std::thread producer([&] { bridge.wait_for_room(); });
  producer.join();  // returns at once: nothing reads events any more
  bridge.emit("late", Json(1));
  platform.finish_one();
  platform.turn();
  EXPECT_TRUE(platform.running.empty()) << "events were still sent after close";
}

}  // namespace
}  // namespace nodara::host
