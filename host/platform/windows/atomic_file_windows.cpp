/*
 * Writes content to a uniquely named temporary file beside the target, flushes it to disk and then
 * renames it over the target. A reader therefore sees either the old file or the complete new one.
 * The function returns nullopt on success or an OS error reason, and removes the temporary file on
 * every failure after it was created.
 */
#include "platform/atomic_file.h"

#include "platform/os_error.h"

#include <windows.h>

#include <algorithm>

namespace nodara::host {

std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  // The name is the target plus process id and tick count, so it sits in the same folder as the
  // target (the rename stays on one volume), and two writers rarely collide.
  const std::filesystem::path temp = target.wstring() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(GetTickCount64());
  // CREATE_NEW fails instead of truncating if a file with this name already exists; share mode 0
  // keeps other opens out while it is written.
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return platform::os_error_reason(static_cast<int>(GetLastError()));
  auto fail = [&](DWORD code) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    return platform::os_error_reason(static_cast<int>(code));
  };
  while (!content.empty()) {
    // WriteFile takes a DWORD count, so data goes in pieces of at most 1 GiB; the loop also
    // resumes after a partial write, removing only the bytes actually written.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr)) return fail(GetLastError());
    content.remove_prefix(written);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target name
  // pointing at an incomplete file.
  if (!FlushFileBuffers(file)) return fail(GetLastError());
  CloseHandle(file);
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return platform::os_error_reason(static_cast<int>(code));
  }
  return std::nullopt;
}

}  // namespace nodara::host
