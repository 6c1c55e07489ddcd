#include "platform/temp_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace nodara::platform {
namespace {

// Deep enough for any real temporary tree; a deeper one is left as it is.
constexpr int kMaxDepth = 64;

struct Walk {
  dev_t device;
  uid_t owner;
  time_t cutoff;
  TempSweep result;
};

// Works on names relative to an open folder (never on re-built paths), so a
// folder swapped for a link half-way cannot lead the walk elsewhere.
void sweep_folder(int folder_fd, Walk& walk, int depth) {
  DIR* dir = fdopendir(folder_fd);
  if (!dir) {
    close(folder_fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != walk.device || depth >= kMaxDepth) continue;
      const int child = openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) sweep_folder(child, walk, depth + 1);
      continue;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != walk.owner || st.st_mtime >= walk.cutoff) continue;
    // unlinkat removes the name itself: had it just become a link, only the link would go.
    if (unlinkat(folder_fd, name, 0) == 0) {
      ++walk.result.removed_files;
      walk.result.freed_bytes += static_cast<std::uint64_t>(st.st_size);
    } else {
      ++walk.result.skipped_files;
    }
  }
  closedir(dir);
}

}  // namespace

TempSweep sweep_temp_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point cutoff) {
  Walk walk{0, geteuid(), std::chrono::system_clock::to_time_t(cutoff), {}};
  // The temporary folder itself may be a link (macOS-style /tmp); what is below it is not followed.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return walk.result;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return walk.result;
  }
  walk.device = st.st_dev;
  sweep_folder(fd, walk, 0);
  return walk.result;
}

}  // namespace nodara::platform
