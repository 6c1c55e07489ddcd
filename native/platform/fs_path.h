#pragma once
// Command arguments are UTF-8 text; this turns one into a file-system path
// without any trimming or normalisation (on Windows via UTF-16, never the ANSI code page).
#include "core/utf8.h"

#include <filesystem>
#include <string>

namespace nodara::platform {

inline std::filesystem::path path_from_utf8(const std::string& text) {
#ifdef _WIN32
  const std::u16string wide = utf8_to_utf16(text);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(text);
#endif
}

// Whether the system treats "App" and "app" as one name (Windows) or two (Linux).
#ifdef _WIN32
inline constexpr bool kCaseInsensitivePaths = true;
#else
inline constexpr bool kCaseInsensitivePaths = false;
#endif

// Whether the OS can be asked about this text as a path at all: the C APIs
// under std::filesystem stop at the first NUL and would answer for a shorter path.
inline bool usable_as_path(const std::string& text) { return text.find('\0') == std::string::npos; }

// The path as UTF-8 text for messages and answers (invalid sequences become U+FFFD).
inline std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return utf16_to_utf8_lossy(std::u16string(wide.begin(), wide.end()));
#else
  return utf8_lossy(path.native());
#endif
}

}  // namespace nodara::platform
