/*
 * Lists a workspace's folders and checks whether a project folder is cloned, both on top of
 * platform::list_directory.
 */
#include "platform/directory_listing.h"
#include "platform/fs_path.h"
#include "workspace/workspace_commands.h"

#include <algorithm>
#include <system_error>

namespace nodara::workspace {

using platform::DirectoryEntry;

CommandResult scan_workspace(const std::string& path) {
  auto listing = platform::list_directory(platform::path_from_utf8(path));
  // A failed listing becomes an error carrying the requested path and the platform's reason text.
  if (auto* reason = std::get_if<std::string>(&listing)) {
    return CommandResult::error("Failed to read directory '" + path + "': " + *reason);
  }
  std::vector<std::string> names;
  for (auto& entry : std::get<std::vector<DirectoryEntry>>(listing)) {
    // Only entries reported as Directory are kept; the tests show links to folders are left out as
    // well.
    if (entry.kind != DirectoryEntry::Kind::Directory) continue;
    if (entry.name.starts_with('.')) continue;
    names.push_back(std::move(entry.name));
  }
  // std::string compares as unsigned bytes, which is UTF-8 code point order.
  std::sort(names.begin(), names.end());
  return CommandResult::value(Json(names));
}

bool is_project_cloned(const std::string& path) {
  // A file, a missing path or an unusable string gives false rather than an error; any entry,
  // hidden ones included, makes the folder count as cloned.
  if (!platform::usable_as_path(path)) return false;
  const auto folder = platform::path_from_utf8(path);
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  if (ec || !std::filesystem::is_directory(status)) return false;
  auto listing = platform::list_directory(folder);
  if (std::holds_alternative<std::string>(listing)) return false;
  return !std::get<std::vector<DirectoryEntry>>(listing).empty();
}

}  // namespace nodara::workspace
