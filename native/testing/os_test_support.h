#pragma once
// What tests need from the OS beyond the standard library, on Linux and on
// Windows (also under Wine): environment variables, links, Wine detection.
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "core/utf8.h"
#else
#include <unistd.h>
#endif

namespace nodara::testing_support {

#ifdef _WIN32
inline std::wstring wide(const std::string& utf8) {
  const std::u16string w = utf8_to_utf16(utf8);
  return std::wstring(w.begin(), w.end());
}
#endif

// Sets the variable for this process and the children it starts.
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  // The C runtime keeps its own copy for getenv; the children get the OS block.
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _wputenv_s(wide(name).c_str(), L"");
  SetEnvironmentVariableW(wide(name).c_str(), nullptr);
#else
  ::unsetenv(name);
#endif
}

inline int process_id() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(::getpid());
#endif
}

// Wine exports its version from ntdll; Windows does not.
inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// A symbolic link at `link` pointing to `target` (which need not exist).
// Windows creates a real symbolic link. Wine 8 only pretends to, but shows the
// host's symbolic links to folders as reparse points, so there the host's
// own ln makes one. False when no link could be made.
inline bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifdef _WIN32
  if (!running_under_wine()) {
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // ..._ALLOW_UNPRIVILEGED_CREATE
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0;
  }
  using ToUnix = char* (*)(LPCWSTR);
  const auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return false;
  auto unix_path = [&](const std::filesystem::path& p) -> std::string {
    // Wine only converts paths whose parent exists; a missing target keeps its last part.
    char* parent = to_unix(p.parent_path().c_str());
    if (parent == nullptr) return {};
    std::string out = std::string(parent) + "/" + p.filename().string();
    HeapFree(GetProcessHeap(), 0, parent);
    return out;
  };
  static int made = 0;
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() /
      ("nodara-link-" + std::to_string(process_id()) + "-" + std::to_string(made++) + ".made");
  const std::string from = unix_path(target);
  const std::string to = unix_path(link);
  const std::string done = unix_path(marker);
  if (from.empty() || to.empty() || done.empty()) return false;
  // Wine hands the host program over and returns before it ends: the marker tells when ln is done.
  std::wstring command = L"/bin/sh -c \"ln -s -n -- \\\"$1\\\" \\\"$2\\\" && : > \\\"$3\\\"\" sh \"" + wide(from) +
                         L"\" \"" + wide(to) + L"\" \"" + wide(done) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 500; ++i) {
    if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileW(marker.c_str());
      return true;
    }
    Sleep(10);
  }
  return false;
#else
  std::error_code ec;
  if (folder) {
    std::filesystem::create_directory_symlink(target, link, ec);
  } else {
    std::filesystem::create_symlink(target, link, ec);
  }
  return !ec;
#endif
}

}  // namespace nodara::testing_support
