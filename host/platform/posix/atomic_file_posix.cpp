/*
 * Replaces a file in one step: the content goes to a synced temporary sibling that is renamed over
 * the target, so readers see either the old file or the whole new one.
 */
#include "platform/atomic_file.h"

#include "platform/os_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nodara::host {

std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  std::string temp = target.string() + ".tmp-XXXXXX";
  // mkostemp fills the X's in place with a unique suffix, and keeping the file in the target's
  // folder keeps the rename on one file system.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return platform::os_error_reason(errno);
  auto fail = [&](int code) {
    close(fd);
    unlink(temp.c_str());
    return platform::os_error_reason(code);
  };
  for (std::string_view rest = content; !rest.empty();) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // The file gets owner-only mode and its data reaches the disk before the rename makes it
  // visible.
  if (fchmod(fd, 0600) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    int code = errno;
    unlink(temp.c_str());
    return platform::os_error_reason(code);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    int code = errno;
    unlink(temp.c_str());
    return platform::os_error_reason(code);
  }
  // The rename itself is durable only once the folder is synced.
  int dir = open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

}  // namespace nodara::host
