#pragma once
// Asks the database now and then whether it answers, so the health answer can say
// so at once, without a request ever waiting on the database itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "storage/database.hpp"

namespace nodara::svc {

class DatabaseWatch {
public:
  // timeout: how long one question may take before the database counts as silent.
  DatabaseWatch(Database& db, std::chrono::milliseconds interval, std::chrono::milliseconds timeout);
  ~DatabaseWatch();
  DatabaseWatch(const DatabaseWatch&) = delete;
  DatabaseWatch& operator=(const DatabaseWatch&) = delete;

  // False once the last question failed, or one has gone unanswered for too long.
  bool answering() const;

private:
  void run();

  Database& db_;
  const std::chrono::milliseconds interval_, timeout_;
  std::atomic<bool> lastOk_{true};
  std::atomic<std::int64_t> askedAt_{0};  // steady-clock ms of the question in flight; 0 when none
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace nodara::svc
