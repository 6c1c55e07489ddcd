/*
 * Wall-clock time in milliseconds since the Unix epoch, for timestamps and expiry checks.
 */
#pragma once
#include <chrono>
#include <cstdint>

namespace nodara::svc {

inline std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace nodara::svc
