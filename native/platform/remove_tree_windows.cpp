// Win32 walk instead of std::filesystem::remove_all, which follows folder
// links and junctions and stops at read-only files. Every entry is opened as
// itself (FILE_FLAG_OPEN_REPARSE_POINT) and deleted through that handle, so a
// link goes as a link and its target stays.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/remove_tree.h"

namespace nodara::platform {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
std::error_code error_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle open_itself(const std::wstring& p) {
  return Handle(CreateFileW(p.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::optional<std::wstring> final_path(HANDLE h) {
  std::wstring buffer(512, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
}

// Where the entry must be found once opened: its folder's final path and its own name.
std::optional<std::wstring> expected_location(const std::filesystem::path& p) {
  const std::filesystem::path parent = p.parent_path();
  if (parent.empty() || parent == p || !p.has_filename()) return std::nullopt;
  Handle folder(CreateFileW(parent.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  auto base = final_path(folder.get());
  if (!base) return std::nullopt;
  if (base->back() != L'\\') *base += L'\\';
  return *base + p.filename().native();
}

// A system that opens a link's target although asked for the link itself
// (Wine does so with the host's links) would delete the target: refuse then.
bool opened_elsewhere(HANDLE h, const std::optional<std::wstring>& expected) {
  if (!expected) return false;
  const auto actual = final_path(h);
  return actual && CompareStringOrdinal(actual->c_str(), static_cast<int>(actual->size()), expected->c_str(),
                                        static_cast<int>(expected->size()), TRUE) != CSTR_EQUAL;
}

std::error_code clear_read_only(HANDLE h, FILE_BASIC_INFO& info) {
  if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  FILE_BASIC_INFO change{};  // zero times: left as they are
  change.FileAttributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &change, sizeof change)) return last_error();
  return {};
}

std::error_code delete_on_close(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) return last_error();
  return {};
}

// The names inside a folder, read through our own handle: FindFirstFile opens
// the folder without FILE_SHARE_DELETE on some systems (Wine), which the
// deletion handle already open on it would refuse.
std::error_code list_names(const std::wstring& p, std::vector<std::wstring>& names) {
  Handle dir(CreateFileW(p.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (dir.get() == INVALID_HANDLE_VALUE) return last_error();
  std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned for the records
  FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(dir.get(), query, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return {};
      return last_error();
    }
    query = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(std::move(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

std::error_code remove_entry(const std::wstring& p, const std::optional<std::wstring>& expected) {
  Handle h = open_itself(p);
  if (h.get() == INVALID_HANDLE_VALUE) return last_error();
  if (opened_elsewhere(h.get(), expected)) return error_of(ERROR_NOT_SUPPORTED);
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info, sizeof info)) return last_error();
  if (auto e = clear_read_only(h.get(), info)) return e;

  const bool is_dir = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool is_link = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A junction or folder link is removed itself, never descended into.
  if (is_dir && !is_link) {
    const auto here = final_path(h.get());
    std::vector<std::wstring> names;
    if (auto e = list_names(p, names)) return e;
    for (const auto& name : names) {
      std::optional<std::wstring> child;
      if (here) child = *here + (here->back() == L'\\' ? L"" : L"\\") + name;
      if (auto e = remove_entry(p + L"\\" + name, child)) return e;
    }
  }
  return delete_on_close(h.get());
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& root) {
  if (root.native().find(L'\0') != std::wstring::npos) return error_of(ERROR_INVALID_NAME);
  return remove_entry(root.native(), expected_location(root));
}

std::error_code remove_file_force(const std::filesystem::path& file) {
  if (file.native().find(L'\0') != std::wstring::npos) return error_of(ERROR_INVALID_NAME);
  Handle h = open_itself(file.native());
  if (h.get() == INVALID_HANDLE_VALUE) return last_error();
  if (opened_elsewhere(h.get(), expected_location(file))) return error_of(ERROR_NOT_SUPPORTED);
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info, sizeof info)) return last_error();
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return error_of(ERROR_ACCESS_DENIED);  // a folder is not a file, as DeleteFileW answers
  }
  if (auto e = clear_read_only(h.get(), info)) return e;
  return delete_on_close(h.get());
}

}  // namespace nodara::platform
