/*
 * Uses std::filesystem directly; error codes are discarded, so is_link and entry_exists answer
 * false when the name cannot be inspected.
 */
#include "platform/link_query.h"

namespace fs = std::filesystem;

namespace nodara::platform {

fs::path resolved_path(const fs::path& path, std::error_code& ec) { return fs::weakly_canonical(path, ec); }

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace nodara::platform
