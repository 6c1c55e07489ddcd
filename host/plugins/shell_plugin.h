#pragma once
// Shell plug-in: run allowed programs (collected or streamed), feed and kill
// spawned children, open targets with the system handler.
#include "platform/child_process.h"
#include "plugins/plugin.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace nodara::host {

class ShellPlugin final : public Plugin {
 public:
  // `wait_for_page` blocks a child's output reader while the page is behind with earlier events,
  // so that a child flooding its output is slowed down (as a terminal slows it) rather than
  // piling its output up in memory.
  ShellPlugin(boost::asio::thread_pool& pool, EmitEvent emit, std::function<void()> wait_for_page = {})
      : pool_(pool), emit_(std::move(emit)), wait_for_page_(std::move(wait_for_page)) {}
  std::string_view name() const override { return "shell"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;
  // Asks every child's process tree to end, waits up to `grace` for them, then kills what is left.
  void end_children(std::chrono::milliseconds grace);

  // How long a tree kill waits after SIGTERM before it uses SIGKILL.
  static constexpr std::chrono::milliseconds kTreeKillGrace{2000};

 private:
  void spawn(const PluginArgs& args, Reply reply);
  void kill_tree(std::shared_ptr<Child> target, Reply reply);
  std::shared_ptr<Child> child(long long pid);

  boost::asio::thread_pool& pool_;
  EmitEvent emit_;
  std::function<void()> wait_for_page_;
  // Running children started by the page, shared with their exit callbacks.
  struct Registry {
    struct Entry {
      uint64_t serial;
      std::shared_ptr<Child> child;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Entry> children;
    // Children that ended while processes they started live on (same group);
    // still reachable by kill and ended when the app quits.
    std::map<int, std::shared_ptr<Child>> lingering;
    std::atomic<uint64_t> next_serial{0};
    void forget(uint64_t serial);
  };
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

}  // namespace nodara::host
