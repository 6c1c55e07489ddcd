#include "platform/directory_listing.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace nodara::platform {

std::variant<std::vector<DirectoryEntry>, std::string> list_directory(const std::filesystem::path& folder) {
  // A C path ends at the first NUL; listing that shorter path would answer for another folder.
  if (folder.native().find('\0') != std::string::npos) return os_error_reason(EINVAL);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return os_error_reason(errno);

  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    DirectoryEntry::Kind kind = DirectoryEntry::Kind::Other;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      // Some file systems do not fill d_type; ask for the entry itself, not its target.
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        kind = DirectoryEntry::Kind::Unknown;
      } else {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    if (type == DT_DIR) kind = DirectoryEntry::Kind::Directory;
    if (type == DT_LNK) kind = DirectoryEntry::Kind::Link;
    entries.push_back({utf8_lossy(entry->d_name), kind});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace nodara::platform
