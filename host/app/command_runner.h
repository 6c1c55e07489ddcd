#pragma once
// Runs native commands for the page: synchronous ones one at a time in arrival
// order on their own worker thread (the window stays responsive), async ones on
// the shared pool.
#include "plugins/plugin.h"

#include <boost/asio/thread_pool.hpp>

namespace nodara::host {

class CommandRunner {
 public:
  explicit CommandRunner(boost::asio::thread_pool& pool) : pool_(pool) {}
  ~CommandRunner() { serial_.join(); }

  void invoke(const std::string& command, const Json& args, Reply reply);

 private:
  boost::asio::thread_pool& pool_;
  boost::asio::thread_pool serial_{1};
};

}  // namespace nodara::host
