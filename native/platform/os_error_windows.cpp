/*
 * Formats a Windows error code as the system's message, trimmed and converted to UTF-8, followed
 * by " (os error N)"; codes without a system message get "Unknown error". The error_code overload
 * sends system-category codes here and formats others with their own message.
 */
#include "platform/os_error.h"

#include "core/utf8.h"

#include <windows.h>

namespace nodara::platform {

std::string os_error_reason(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    std::u16string wide(reinterpret_cast<const char16_t*>(buffer), length);
    // The system text ends with a line break; the sentence's own period stays.
    while (!wide.empty() && (wide.back() == u'\n' || wide.back() == u'\r' || wide.back() == u' ')) wide.pop_back();
    text = utf16_to_utf8_lossy(wide);
  } else {
    text = "Unknown error";
  }
  // FormatMessageW allocated the buffer, so LocalFree releases it, also when the length came back
  // zero.
  if (buffer != nullptr) LocalFree(buffer);
  return text + " (os error " + std::to_string(code) + ")";
}

std::string os_error_reason(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return os_error_reason(ec.value());
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace nodara::platform
