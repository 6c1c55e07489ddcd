// Win32 walk instead of std::filesystem::remove_all, which follows folder
// links and junctions and stops at read-only files.
#include <windows.h>

#include "platform/remove_tree.h"

namespace nodara::platform {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

std::error_code clear_read_only(const std::wstring& p, DWORD attrs) {
  if ((attrs & FILE_ATTRIBUTE_READONLY) == 0) return {};
  if (!SetFileAttributesW(p.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return last_error();
  return {};
}

std::error_code remove_entry(const std::wstring& p) {
  const DWORD attrs = GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return last_error();
  if (auto e = clear_read_only(p, attrs)) return e;
  const bool is_dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool is_link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!is_dir) {
    if (!DeleteFileW(p.c_str())) return last_error();
    return {};
  }
  // A junction or folder symlink: remove the link itself, never descend into its target.
  if (!is_link) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW((p + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    std::error_code failure;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      failure = remove_entry(p + L"\\" + name);
    } while (!failure && FindNextFileW(h, &data));
    if (!failure && GetLastError() != ERROR_NO_MORE_FILES) failure = last_error();
    FindClose(h);
    if (failure) return failure;
  }
  if (!RemoveDirectoryW(p.c_str())) return last_error();
  return {};
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& root) { return remove_entry(root.native()); }

std::error_code remove_file_force(const std::filesystem::path& file) {
  const std::wstring p = file.native();
  const DWORD attrs = GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return last_error();
  if (auto e = clear_read_only(p, attrs)) return e;
  if (!DeleteFileW(p.c_str())) return last_error();
  return {};
}

}  // namespace nodara::platform
