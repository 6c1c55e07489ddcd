#include "util/worker_pool.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iostream>

namespace nodara::svc {

WorkerPool::WorkerPool(int threads, int niceness) : guard_(boost::asio::make_work_guard(ioc_)) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, niceness] {
      if (niceness > 0) {
        // On Linux the priority of one thread is set through its thread id.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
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
