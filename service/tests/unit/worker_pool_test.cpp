#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "util/worker_pool.hpp"

using namespace nodara::svc;

namespace {

int niceOfCallingThread() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

int niceSeenInsidePool(WorkerPool::Priority priority) {
  WorkerPool pool(1, 0, "nodara-test", priority);
  std::promise<int> seen;
  pool.post([&seen] { seen.set_value(niceOfCallingThread()); });
  return seen.get_future().get();
}

}  // namespace

// Password hashing saturates its cores under a registration flood: its threads must yield to
// the ones answering requests, while ordinary database work keeps the service's priority.
TEST(WorkerPool, BackgroundThreadsYieldAndNormalOnesKeepTheServicePriority) {
  const int service = niceOfCallingThread();
  EXPECT_EQ(niceSeenInsidePool(WorkerPool::Priority::Normal), service);
  EXPECT_EQ(niceSeenInsidePool(WorkerPool::Priority::Background), std::min(service + 10, 19));
}
