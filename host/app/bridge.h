#pragma once
// The page ↔ native wire. The page posts one JSON text per request
// ({id, token, kind: "invoke"|"plugin", …}); answers and events go back as
// script calls into the page's __NODARA_INTERNAL__.
#include "platform/desktop_platform.h"
#include "plugins/plugin.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace nodara::host {

struct BridgeRoutes {
  std::function<void(const std::string& command, const Json& args, Reply reply)> invoke;
  std::function<void(const std::string& plugin, const std::string& operation, const Json& args, Reply reply)> plugin;
};

class Bridge {
 public:
  Bridge(DesktopPlatform& platform, std::vector<std::string> allowed_origins, std::string token,
         BridgeRoutes routes);

  // Main thread: one message from the page.
  void on_message(const std::string& text, const std::string& page_url, PageResponder respond = {});
  // Any thread.
  void emit(const std::string& event, const Json& payload);
  // Calls `hook` once, after the first answered command (start-up timing).
  void on_first_answer(std::function<void()> hook) {
    first_answer_hook_ = std::move(hook);
    first_answer_pending_ = true;
  }

  bool origin_allowed(std::string_view page_url) const;

  // Off the main thread: waits while the page is behind with answers and events (more than
  // `kBacklogBytes` the page has not run yet), so that a producer can slow down instead of piling
  // its output up here. Returns at once after close().
  void wait_for_room();
  // The event loop has ended: nothing more reaches the page, and no producer waits for it.
  void close();

  // One batch carries at most about this much, so that the page gets a turn (input,
  // rendering) between the parts of a long burst.
  static constexpr std::size_t kBatchBytes = 16 * 1024;
  static constexpr std::size_t kBacklogBytes = 1024 * 1024;

 private:
  Reply reply_for(uint64_t id, PageResponder respond);
  void deliver(std::string item);
  void post_pending();
  void send_batch();
  void batch_done(std::size_t bytes);

  DesktopPlatform& platform_;
  std::vector<std::string> allowed_origins_;
  std::string token_;
  BridgeRoutes routes_;
  std::function<void()> first_answer_hook_;
  std::atomic<bool> first_answer_pending_{false};
  // Scripts waiting for the main thread: a burst of events (a child's output) goes to the page
  // as a few evaluations instead of one per line. One evaluation is in flight at a time: the
  // next is sent once the page has run the last, so that the page's own work (a click, a frame)
  // never queues behind a long line of scripts inside the web view.
  std::mutex pending_mutex_;
  std::condition_variable room_;
  std::deque<std::string> pending_;
  std::size_t backlog_bytes_ = 0;  // pending and in flight
  bool sending_ = false;           // a batch is posted or in flight
  bool closed_ = false;
};

// "scheme://host[:port]" of a URL, lower-cased scheme; empty when it has none.
std::string origin_of(std::string_view url);
// Whether the page at `page_url` belongs to one of `origins` (the embedded interface's).
bool origin_listed(std::string_view page_url, const std::vector<std::string>& origins);

}  // namespace nodara::host
