#pragma once
// A fixed set of threads for blocking work, fed through an io_context.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace nodara::svc {

class WorkerPool {
public:
  // niceness > 0 lowers the threads' scheduling priority (password hashing
  // must never starve the I/O threads).
  WorkerPool(int threads, int niceness = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  template <class F>
  void post(F&& f) {
    boost::asio::post(ioc_, std::forward<F>(f));
  }
  // Finishes queued work, then joins the threads.
  void stop();

private:
  boost::asio::io_context ioc_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace nodara::svc
