/*
 * Opens a terminal in an existing folder, refusing a path without readable metadata and otherwise
 * passing on the platform's failure reason.
 */
#include "launchers/launcher_commands.h"
#include "platform/file_query.h"
#include "platform/launch.h"
#include "platform/fs_path.h"

namespace nodara::launchers {

CommandResult open_in_terminal(const std::string& path) {
  if (!platform::metadata_readable(platform::path_from_utf8(path))) {
    return CommandResult::error("Path does not exist: " + path);
  }
  if (auto failure = platform::open_terminal(path)) {
    return CommandResult::error("Failed to launch terminal: " + failure->reason);
  }
  return CommandResult::value("Terminal launched successfully");
}

}  // namespace nodara::launchers
