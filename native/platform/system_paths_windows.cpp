/*
 * Finds the temporary folder, the user's profile folder from USERPROFILE and the running
 * executable's path, each by letting a Win32 call fill a wide buffer and then trimming it to the
 * length reported.
 */
#include <windows.h>

#include <string>

#include "platform/system_paths.h"

namespace nodara::platform {

std::filesystem::path temp_folder() {
  std::wstring buf(MAX_PATH + 1, L'\0');
  const DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  // A zero result on failure leaves an empty path.
  buf.resize(n);
  return std::filesystem::path(buf);
}

std::optional<std::filesystem::path> home_folder() {
  // With no buffer the call returns the size needed including the terminator, so success then
  // returns one less; n >= needed means the value grew between the calls.
  const DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring buf(needed, L'\0');
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buf.data(), needed);
  if (n == 0 || n >= needed) return std::nullopt;
  buf.resize(n);
  std::filesystem::path home(buf);
  if (!home.is_absolute()) return std::nullopt;
  return home;
}

std::variant<std::filesystem::path, std::error_code> current_executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    // A result equal to the buffer size means the name was truncated.
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace nodara::platform
