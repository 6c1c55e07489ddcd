#pragma once
// Runs jobs in lanes: jobs of one lane one at a time in the order they were
// submitted, different lanes side by side on at most `parallel` threads. A
// lane that becomes ready joins the back of the line, so a busy lane with a
// long queue never starves the others.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nodara::host {

class CommandScheduler {
 public:
  explicit CommandScheduler(std::size_t parallel);
  // Runs every job already submitted, then stops the threads.
  ~CommandScheduler();
  CommandScheduler(const CommandScheduler&) = delete;
  CommandScheduler& operator=(const CommandScheduler&) = delete;

  // Any thread. The job must not throw.
  void submit(const std::string& lane, std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, std::deque<std::function<void()>>> waiting_;  // lanes with queued jobs
  std::deque<std::string> ready_lanes_;  // lanes with a queued job and none running, in the order they became ready
  std::map<std::string, bool> running_;  // lanes with a job running now
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace nodara::host
