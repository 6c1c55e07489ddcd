#include "platform/os_error.h"

#include <cstring>

namespace nodara::platform {

std::string os_error_reason(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_reason(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return os_error_reason(ec.value());
  }
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace nodara::platform
