#include "app/command_scheduler.h"

#include <algorithm>

namespace nodara::host {

CommandScheduler::CommandScheduler(std::size_t parallel) {
  for (std::size_t i = 0; i < std::max<std::size_t>(parallel, 1); ++i) threads_.emplace_back([this] { work(); });
}

CommandScheduler::~CommandScheduler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void CommandScheduler::submit(const std::string& lane, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    auto& queue = waiting_[lane];
    queue.push_back(std::move(job));
    // A lane is in the ready line only while it has work and nothing of it runs.
    if (queue.size() == 1 && !running_.count(lane)) ready_lanes_.push_back(lane);
  }
  ready_.notify_one();
}

void CommandScheduler::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return !ready_lanes_.empty() || (stopping_ && running_.empty() && waiting_.empty()); });
    if (ready_lanes_.empty()) return;  // stopping, and nothing is left to run
    std::string lane = std::move(ready_lanes_.front());
    ready_lanes_.pop_front();
    auto queue = waiting_.find(lane);
    std::function<void()> job = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty()) waiting_.erase(queue);
    running_[lane] = true;

    lock.unlock();
    job();
    job = nullptr;  // whatever the job captured goes before the lane opens again
    lock.lock();

    running_.erase(lane);
    if (waiting_.count(lane)) {
      ready_lanes_.push_back(lane);
      ready_.notify_one();
    } else if (stopping_ && running_.empty() && waiting_.empty()) {
      ready_.notify_all();
    }
  }
}

}  // namespace nodara::host
