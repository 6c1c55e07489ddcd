#pragma once
#include <string>
#include <system_error>

namespace nodara::platform {

// "{OS description} (os error N)" for an errno (POSIX) or GetLastError code (Windows).
std::string os_error_reason(int code);
std::string os_error_reason(const std::error_code& ec);

}  // namespace nodara::platform
