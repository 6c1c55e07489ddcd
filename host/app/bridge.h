#pragma once
// The page ↔ native wire. The page posts one JSON text per request
// ({id, token, kind: "invoke"|"plugin", …}); answers and events go back as
// script calls into the page's __NODARA_INTERNAL__.
#include "platform/desktop_platform.h"
#include "plugins/plugin.h"

#include <atomic>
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

 private:
  Reply reply_for(uint64_t id, PageResponder respond);
  void deliver(std::string script);
  void post_pending();

  DesktopPlatform& platform_;
  std::vector<std::string> allowed_origins_;
  std::string token_;
  BridgeRoutes routes_;
  std::function<void()> first_answer_hook_;
  std::atomic<bool> first_answer_pending_{false};
  // Scripts waiting for the main thread: a burst of events (a child's output) goes to the page
  // as a few evaluations instead of one per line.
  std::mutex pending_mutex_;
  std::vector<std::string> pending_;
};

// "scheme://host[:port]" of a URL, lower-cased scheme; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace nodara::host
