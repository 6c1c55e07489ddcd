#include <cstdlib>

#include "platform/system_paths.h"

namespace nodara::platform {

std::filesystem::path temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::variant<std::filesystem::path, std::error_code> current_executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ec;
  return p;
}

}  // namespace nodara::platform
