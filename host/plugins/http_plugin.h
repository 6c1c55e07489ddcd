#pragma once
// HTTP plug-in: requests from the native side (outside the web view's
// cross-origin rules) to URLs inside the remote URL scope, through libcurl on
// the worker pool. fetch → {rid}; send → status and headers; read_body → body.
// user_request sends what the user built in the API client to any http(s)
// address (see user_request.h); the app's own calls stay inside the scope.
#include "app/url_scope.h"
#include "plugins/plugin.h"
#include "plugins/user_request.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace nodara::host {

class HttpPlugin final : public Plugin {
 public:
  // `response_bodies` (may be null) takes the large bodies of user requests off the bridge.
  HttpPlugin(boost::asio::thread_pool& pool, UrlScope scope, ResponseHandoff* response_bodies = nullptr)
      : pool_(pool), scope_(std::move(scope)), user_requests_(response_bodies) {}
  // Cancels what is still running and waits for the pool to finish with it:
  // the pool outlives the plug-in, so its jobs must not find the plug-in gone.
  ~HttpPlugin() override;
  std::string_view name() const override { return "http"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;

  struct Request;

 private:
  std::shared_ptr<Request> find(long long rid);
  template <typename Job>
  void post(Job job);


  boost::asio::thread_pool& pool_;
  UrlScope scope_;
  std::mutex mutex_;
  std::map<long long, std::shared_ptr<Request>> requests_;
  long long next_rid_ = 0;
  std::condition_variable jobs_done_;
  int jobs_in_flight_ = 0;  // guarded by mutex_
  UserRequests user_requests_;
};

}  // namespace nodara::host
