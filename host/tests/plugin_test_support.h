#pragma once
// Calls a plug-in operation the way the bridge does and waits (bounded) for its one answer.
#include "plugins/plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace nodara::host::testing_support {

struct Answer {
  bool ok = false;
  Json value;
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// An answer that has not arrived yet; get() waits up to `limit` and fails the test naming `what`.
class PendingAnswer {
 public:
  explicit PendingAnswer(std::string what) : what_(std::move(what)), promise_(std::make_shared<std::promise<Answer>>()) {
    future_ = promise_->get_future();
  }
  Reply reply() {
    auto promise = promise_;
    auto once = std::make_shared<std::once_flag>();
    return [promise, once](bool ok, Json value) {
      std::call_once(*once, [&] { promise->set_value({ok, std::move(value)}); });
    };
  }
  bool ready() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  Answer get(std::chrono::seconds limit = std::chrono::seconds(30)) {
    if (future_.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "no answer to " << what_ << " within " << limit.count() << " s";
      return {false, "<no answer>"};
    }
    return future_.get();
  }

 private:
  std::string what_;
  std::shared_ptr<std::promise<Answer>> promise_;
  std::future<Answer> future_;
};

// Starts `plugin.operation(args)`; argument errors answer like the bridge answers them.
inline PendingAnswer start(Plugin& plugin, const std::string& operation, const Json& args) {
  PendingAnswer pending(std::string(plugin.name()) + "." + operation);
  Reply reply = pending.reply();
  try {
    plugin.call(operation, args, reply);
  } catch (const ArgumentError& error) {
    reply(false, error.message);
  }
  return pending;
}

inline Answer call(Plugin& plugin, const std::string& operation, const Json& args) {
  return start(plugin, operation, args).get();
}

}  // namespace nodara::host::testing_support
