/*
 * Deletes a project folder once the folder guard has passed it. A path whose metadata cannot be
 * read counts as already gone and succeeds with null, and a failed removal reports the system's
 * reason.
 */
#include "platform/file_query.h"
#include "platform/os_error.h"
#include "platform/remove_tree.h"
#include "platform/fs_path.h"
#include "projects/folder_guard.h"
#include "projects/project_commands.h"

namespace nodara::projects {

CommandResult delete_project_folder(const std::string& path) {
  // A mistaken "..", "" or "~" must never take a parent folder with it.
  if (auto unsafe = unsafe_project_folder(path)) return CommandResult::error("Refusing to delete '" + path + "': " + *unsafe);
  const auto folder = platform::path_from_utf8(path);
  if (!platform::metadata_readable(folder)) return CommandResult::value(nullptr);
  if (auto ec = platform::remove_tree(folder)) {
    return CommandResult::error("Failed to delete '" + path + "': " + platform::os_error_reason(ec));
  }
  return CommandResult::value(nullptr);
}

}  // namespace nodara::projects
