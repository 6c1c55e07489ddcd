#include "site/database_watch.hpp"

namespace nodara::svc {
namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DatabaseWatch::DatabaseWatch(Database& db, std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
    : db_(db), interval_(interval), timeout_(timeout), thread_([this] { run(); }) {}

DatabaseWatch::~DatabaseWatch() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

bool DatabaseWatch::answering() const {
  if (!lastOk_) return false;
  auto asked = askedAt_.load();
  return asked == 0 || steadyMs() - asked <= timeout_.count();
}

void DatabaseWatch::run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    lock.unlock();
    askedAt_ = steadyMs();
    bool ok = db_.answers();
    askedAt_ = 0;
    lastOk_ = ok;
    lock.lock();
    cv_.wait_for(lock, interval_, [this] { return stop_; });
  }
}

}  // namespace nodara::svc
