#pragma once
// A fixed set of threads for blocking work, fed through an io_context, with an
// optional bound on the work waiting for a thread.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nodara::svc {

class WorkerPool {
public:
  enum class Priority { Normal, Background };
  // maxQueued 0: no bound. The threads carry `name` (seen in /proc and debuggers).
  // Background threads run ten nice levels below the service, so that CPU-bound work
  // (password hashing) yields to the threads answering requests.
  WorkerPool(int threads, std::size_t maxQueued = 0, std::string name = "nodara-worker",
             Priority priority = Priority::Normal);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Always queues (the service's own housekeeping).
  template <class F>
  void post(F&& f) {
    boost::asio::post(ioc_, std::forward<F>(f));
  }
  // Queues unless the bound is reached; answers false then (the caller answers 503).
  template <class F>
  bool tryPost(F&& f) {
    if (maxQueued_ && waiting_.fetch_add(1) >= maxQueued_) {
      waiting_.fetch_sub(1);
      return false;
    }
    boost::asio::post(ioc_, [this, f = std::forward<F>(f)]() mutable {
      if (maxQueued_) waiting_.fetch_sub(1);
      f();
    });
    return true;
  }
  // Finishes queued work, then joins the threads.
  void stop();

private:
  boost::asio::io_context ioc_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::vector<std::thread> threads_;
  std::size_t maxQueued_;
  std::atomic<std::size_t> waiting_{0};
};

// Threads for password hashing: one fewer than the cores (at least one), so a
// core stays free for the I/O threads without starving the hashing.
int defaultHashThreads();

}  // namespace nodara::svc
