/*
 * Runs a fixed set of named threads that all drive one io_context, which a work guard keeps alive
 * until stop. A background pool lowers the nice value of each of its own threads. stop releases
 * the guard so that run returns once the queued work is done, then joins the threads; the
 * destructor calls stop.
 */
#include "util/worker_pool.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <iostream>

namespace nodara::svc {

namespace {

// Linux keeps a nice value per thread: lowering this thread's leaves the rest of the service as it is.
void lowerThisThreadsPriority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority can legitimately return -1, so only errno tells a failure apart.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  // 19 is the lowest priority, so a current value of 15 becomes 19, not 25.
  if (::setpriority(PRIO_PROCESS, tid, std::min(current + 10, 19)) != 0)
    std::cerr << "worker: could not lower a background thread's priority" << std::endl;
}

}  // namespace

WorkerPool::WorkerPool(int threads, std::size_t maxQueued, std::string name, Priority priority)
    : guard_(boost::asio::make_work_guard(ioc_)), maxQueued_(maxQueued) {
  name.resize(std::min<std::size_t>(name.size(), 15));  // the kernel keeps 15 characters
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, name, priority] {
      pthread_setname_np(pthread_self(), name.c_str());
      if (priority == Priority::Background) lowerThisThreadsPriority();
      // An exception from a handler leaves run. The loop logs it and enters run again, and returns
      // only when run ends normally.
      for (;;) {
        try {
          ioc_.run();
          return;
        } catch (const std::exception& e) {
          std::cerr << "worker: unexpected error: " << e.what() << std::endl;
        }
      }
    });
  }
}

void WorkerPool::stop() {
  guard_.reset();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

WorkerPool::~WorkerPool() { stop(); }

int defaultHashThreads() {
  // hardware_concurrency may report 0. Eight cores give 7, and 0 or 1 give 1.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, cores - 1);
}

}  // namespace nodara::svc
