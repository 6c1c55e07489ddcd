#pragma once
// Listens on PostgreSQL for event ids published by any replica and hands them to the hub.
#include <atomic>
#include <string>
#include <thread>

#include "events/hub.hpp"

namespace nodara::svc {

class PgListener {
public:
  // connectSeconds: how long one attempt to connect may take.
  PgListener(std::string conninfo, Hub& hub, int connectSeconds = 10);
  // Shown as its connection's application_name.
  static constexpr const char* kApplicationName = "nodara-events-listener";
  ~PgListener();
  void start();
  void stop();

private:
  void run();

  std::string conninfo_;
  Hub& hub_;
  int connectSeconds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace nodara::svc
