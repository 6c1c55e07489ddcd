#include "platform/private_file.h"

#include <windows.h>

namespace nodara::platform {

// %TEMP% is the user's own folder on Windows; create or truncate as usual.
std::variant<std::FILE*, std::error_code> create_private_file(const std::filesystem::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  CloseHandle(h);
  std::FILE* f = _wfopen(file.c_str(), L"wb");
  if (!f) return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  return f;
}

}  // namespace nodara::platform
