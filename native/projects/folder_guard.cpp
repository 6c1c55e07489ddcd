#include "projects/folder_guard.h"

#include "platform/fs_path.h"
#include "platform/link_query.h"
#include "platform/system_paths.h"

namespace nodara::projects {
namespace {

namespace fs = std::filesystem;

// "/a/b/" and "/a/b" name the same folder.
fs::path without_trailing_separator(fs::path p) {
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// The folder as the system sees it: links in its parents resolved, and the
// folder itself too unless it is a link (removing a link never touches its target).
fs::path system_view(const fs::path& normal) {
  std::error_code ec;
  if (!platform::is_link(normal)) {
    fs::path resolved = platform::resolved_path(normal, ec);
    return ec ? normal : without_trailing_separator(resolved.lexically_normal());
  }
  fs::path parent = platform::resolved_path(normal.parent_path(), ec);
  return ec ? normal : (parent / normal.filename()).lexically_normal();
}

}  // namespace

std::optional<std::string> unsafe_project_folder(const std::string& path) {
  const fs::path given = platform::path_from_utf8(path);
  if (path.empty() || !given.is_absolute()) return std::string("the path must be absolute");
  const fs::path normal = without_trailing_separator(given.lexically_normal());
  if (!normal.has_relative_path()) return std::string("it is the filesystem root");
  const fs::path seen = system_view(normal);
  if (!seen.has_relative_path()) return std::string("it is the filesystem root");
  if (auto home = platform::home_folder()) {
    const fs::path home_normal = without_trailing_separator(home->lexically_normal());
    if (normal == home_normal || seen == system_view(home_normal)) return std::string("it is the home folder");
  }
  return std::nullopt;
}

}  // namespace nodara::projects
