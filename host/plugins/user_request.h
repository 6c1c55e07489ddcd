#pragma once
// Requests the user sends from the API client: any http or https address,
// outside the web view's cross-origin rules and outside the app's own URL
// scope (the user chose the address; nothing of the app's is attached). Each
// answer carries the timing phases; bodies over kMaxBodyBytes are cut and
// flagged; a running request can be cancelled by the id the page gave it.
// Failures say whether any of the request may have reached the server, so the
// page knows when sending it again another way is safe. A body larger than
// kInlineBodyBytes is not put in the answer: the answer names a one-time
// address on the app's scheme instead (`body_url`, see app/response_handoff.h).
#include "app/response_handoff.h"
#include "plugins/plugin.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nodara::host {

struct UserRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long timeout_ms = 0;  // 0: none
  bool follow_redirects = true;
};

class UserRequests {
 public:
  static constexpr std::size_t kMaxBodyBytes = 50u * 1024 * 1024;
  static constexpr long kMaxRedirects = 10;
  static constexpr std::size_t kInlineBodyBytes = 256u * 1024;

  // Without `bodies` every body travels inside the answer.
  explicit UserRequests(ResponseHandoff* bodies = nullptr) : bodies_(bodies) {}

  // Reads and checks the page's arguments (throws ArgumentError).
  static UserRequest parse(const PluginArgs& args);

  // Claims `id` for a request about to run (cancel() reaches it from now on);
  // false when a request with that id is still running.
  bool reserve(const std::string& id);
  // Runs the reserved request on the calling thread and answers through `reply`.
  void run(const std::string& id, const UserRequest& request, const Reply& reply);
  // Whether a running request had that id (it then ends with "request cancelled …").
  bool cancel(const std::string& id);
  // Cancels every reserved or running request (used when the app quits).
  void cancel_all();

 private:
  struct Running {
    std::atomic<bool> cancelled{false};
    void* multi = nullptr;  // the transfer's CURLM, woken up on cancel
  };
  ResponseHandoff* bodies_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Running>> running_;
};

}  // namespace nodara::host
