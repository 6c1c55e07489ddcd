/*
 * Removes any entry of that name, then creates the file exclusively without following links and
 * hands its descriptor to a stdio stream for binary writing.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace nodara::platform {

std::variant<std::FILE*, std::error_code> create_private_file(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::error_code(errno, std::generic_category());
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return std::error_code(e, std::generic_category());
  }
  return f;
}

}  // namespace nodara::platform
