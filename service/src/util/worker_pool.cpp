#include "util/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>

#include <iostream>

namespace nodara::svc {

WorkerPool::WorkerPool(int threads, std::size_t maxQueued, std::string name)
    : guard_(boost::asio::make_work_guard(ioc_)), maxQueued_(maxQueued) {
  name.resize(std::min<std::size_t>(name.size(), 15));  // the kernel keeps 15 characters
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, name] {
      pthread_setname_np(pthread_self(), name.c_str());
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
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, cores - 1);
}

}  // namespace nodara::svc
