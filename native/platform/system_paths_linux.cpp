#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/system_paths.h"

namespace nodara::platform {

std::filesystem::path temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir == '/')
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

// Inside an AppImage, /proc/self/exe is the mounted image's binary; the file to
// replace and restart is the AppImage itself, which its runtime names in $APPIMAGE.
std::variant<std::filesystem::path, std::error_code> current_executable_path() {
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage == '/') {
    return std::filesystem::path(appimage);
  }
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ec;
  return p;
}

}  // namespace nodara::platform
