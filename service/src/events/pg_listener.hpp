#pragma once
// Listens on PostgreSQL for event ids published by any replica and hands them to the hub.
#include <atomic>
#include <string>
#include <thread>

#include "events/hub.hpp"

namespace nodara::svc {

class PgListener {
public:
  PgListener(std::string conninfo, Hub& hub);
  ~PgListener();
  void start();
  void stop();

private:
  void run();

  std::string conninfo_;
  Hub& hub_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace nodara::svc
