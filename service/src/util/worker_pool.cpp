#include "util/worker_pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iostream>

namespace nodara::svc {

WorkerPool::WorkerPool(int threads, int niceness) : guard_(boost::asio::make_work_guard(ioc_)) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, niceness] {
      if (niceness > 0) {
        // Background pools (password hashing) yield the CPU to the I/O threads entirely:
        // SCHED_IDLE runs them only when nothing else wants the core; the niceness is
        // the fallback where that policy is refused.
        sched_param idle{};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0) {
          // On Linux the priority of one thread is set through its thread id.
          setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
        }
      }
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

}  // namespace nodara::svc
