#include "platform/remove_tree.h"

namespace fs = std::filesystem;

namespace nodara::platform {
namespace {

// A folder without write or search permission cannot have its entries removed,
// even by its owner; grant them first, as Windows clears the read-only flag.
std::error_code make_writable(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::owner_read,
                  fs::perm_options::add | fs::perm_options::nofollow, ec);
  return ec;
}

std::error_code remove_entry(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec) return ec;
  if (fs::is_directory(st)) {  // symlink_status: a link to a folder is not a directory here
    if (auto e = make_writable(p)) return e;
    fs::directory_iterator it(p, ec);
    if (ec) return ec;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (auto e = remove_entry(it->path())) return e;
    }
    if (ec) return ec;
  }
  fs::remove(p, ec);
  return ec;
}

}  // namespace

std::error_code remove_tree(const fs::path& root) { return remove_entry(root); }

// Unlinking needs only the folder's permission on Linux; a read-only file goes like any other.
std::error_code remove_file_force(const fs::path& file) {
  std::error_code ec;
  if (!fs::remove(file, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  return ec;
}

}  // namespace nodara::platform
