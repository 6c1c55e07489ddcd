/*
 * Finds the per-user data folder: an absolute XDG_DATA_HOME, or else HOME's .local/share, with the
 * password entry and then /tmp used when HOME is unset.
 */
#include "platform/user_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace nodara::host {

std::filesystem::path user_data_home() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return data;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace nodara::host
