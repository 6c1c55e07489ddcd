/*
 * Converts a Windows wide path to UTF-8 in two passes, sizing and then filling the buffer, and
 * answers nothing for text that UTF-8 cannot carry.
 */
#include "platform/utf8_path.h"

#include <windows.h>

namespace nodara::platform {

// WC_ERR_INVALID_CHARS refuses unpaired surrogates instead of replacing them.
std::optional<std::string> path_to_utf8_exact(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // Answered directly because a zero-length conversion returns 0, which the check below would take
  // as failure.
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace nodara::platform
