#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/link_query.h"

namespace fs = std::filesystem;

namespace nodara::platform {
namespace {

// The system's own name for an open file or folder, without the "\\?\" prefix.
std::optional<std::wstring> final_path_of(const fs::path& p) {
  const HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring buffer(512, L'\0');
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  CloseHandle(h);
  if (n == 0) return std::nullopt;
  buffer.resize(n);
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + buffer.substr(8);
  if (buffer.rfind(L"\\\\?\\", 0) == 0) return buffer.substr(4);
  return buffer;
}

}  // namespace

// Windows takes ".." off a path by its text before it looks at the disk, so the
// lexical normal form is what the system itself opens.
fs::path resolved_path(const fs::path& path, std::error_code& ec) {
  ec.clear();
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return {};
  fs::path existing = absolute;
  fs::path rest;
  for (;;) {
    if (auto resolved = final_path_of(existing)) {
      return rest.empty() ? fs::path(*resolved) : (fs::path(*resolved) / rest).lexically_normal();
    }
    if (!existing.has_relative_path()) return absolute;  // not even the root answers
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

// GetFileAttributesW describes the name itself, not what a link points to.
bool is_link(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool entry_exists(const fs::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace nodara::platform
