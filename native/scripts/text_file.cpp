/*
 * Reads and writes whole files through C stdio, turning failures into FileError reasons taken from
 * errno, or on Windows from the runtime's _doserrno when it is set. open_file picks the platform
 * call, including the create-only mode "wbx", which Windows builds from _wopen with _O_EXCL. Each
 * public function resets errno first, so errno_error reports only the failure of this call. Reads
 * check UTF-8 only after the whole file is loaded.
 */
#include "scripts/text_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#include "core/utf8.h"
#include "platform/os_error.h"

namespace nodara::scripts {
namespace {

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// C stdio keeps errno, which std::ifstream does not, so {reason} names the real cause.
FilePtr open_file(const std::filesystem::path& file, const char* mode) {
#ifdef _WIN32
  // Cleared so that a stale code from an earlier call is not reported as this call's failure.
  _doserrno = 0;
  if (std::string_view(mode) == "wbx") {
    // msvcrt's fopen knows no "x": create-only through the lower level.
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    // If _fdopen fails, no FILE owns the descriptor yet, so it is closed here.
    FilePtr f(_fdopen(fd, "wb"));
    if (!f) _close(fd);
    return f;
  }
  // Widens the mode one byte at a time, which holds for the ASCII modes passed in here.
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return FilePtr(_wfopen(file.c_str(), wmode.c_str()));
#else
  return FilePtr(std::fopen(file.c_str(), mode));
#endif
}

FileError errno_error() {
#ifdef _WIN32
  // The C runtime keeps the Windows error code behind errno in _doserrno.
  if (_doserrno != 0) return {platform::os_error_reason(static_cast<int>(_doserrno))};
#endif
  return {platform::os_error_reason(std::error_code(errno, std::generic_category()))};
}

}  // namespace

std::variant<std::string, FileError> read_text_file(const std::filesystem::path& file) {
  errno = 0;
  FilePtr f = open_file(file, "rb");
  if (!f) return errno_error();
  std::string data;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data.append(buf, n);
    // A short read ends the loop, whether at end of file or on an error, and ferror then tells the
    // two apart. For example, a 70000-byte file reads 65536 bytes, then 4464, and stops.
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) return errno_error();
  if (!is_valid_utf8(data)) return FileError{"stream did not contain valid UTF-8"};
  return data;
}

std::optional<FileError> write_text_file(const std::filesystem::path& file, const std::string& content,
                                         bool must_be_new) {
  errno = 0;
  // With must_be_new, the open fails when the file already exists, so an existing file is never
  // replaced.
  FilePtr f = open_file(file, must_be_new ? "wbx" : "wb");
  if (!f) return errno_error();
  if (std::fwrite(content.data(), 1, content.size(), f.get()) != content.size()) return errno_error();
  // Buffered write errors show up at the flush; the close in FileClose ignores its result.
  if (std::fflush(f.get()) != 0) return errno_error();
  return std::nullopt;
}

std::optional<FileError> create_folders(const std::filesystem::path& dir) {
  std::error_code ec;
  // Folders that already exist are not an error, and missing parents are created too.
  std::filesystem::create_directories(dir, ec);
  if (ec) return FileError{platform::os_error_reason(ec)};
  return std::nullopt;
}

}  // namespace nodara::scripts
