#include "platform/directory_listing.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <windows.h>

namespace nodara::platform {
namespace {

// Symbolic links, junctions and other name surrogates point elsewhere. A
// reparse point whose tag the file system does not report (Wine shows the
// host's links to folders that way) counts as a link too.
bool is_name_surrogate(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return data.dwReserved0 == 0 || (data.dwReserved0 & 0x20000000) != 0;
}

}  // namespace

std::variant<std::vector<DirectoryEntry>, std::string> list_directory(const std::filesystem::path& folder) {
  // A C path ends at the first NUL; listing that shorter path would answer for another folder.
  if (folder.native().find(L'\0') != std::wstring::npos) return os_error_reason(ERROR_INVALID_NAME);
  std::wstring pattern = folder.native();
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirectoryEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // An empty drive root has no "." entries to find.
    if (code == ERROR_FILE_NOT_FOUND) return entries;
    return os_error_reason(static_cast<int>(code));
  }
  do {
    const std::wstring name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    DirectoryEntry::Kind kind = DirectoryEntry::Kind::Other;
    if (is_name_surrogate(data)) {
      kind = DirectoryEntry::Kind::Link;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = DirectoryEntry::Kind::Directory;
    }
    entries.push_back({utf16_to_utf8_lossy(std::u16string(name.begin(), name.end())), kind});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

}  // namespace nodara::platform
