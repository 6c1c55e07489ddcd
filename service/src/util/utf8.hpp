#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace nodara::svc {

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool validUtf8(std::string_view s);
// Number of characters (code points) of well-formed UTF-8.
std::size_t utf8Length(std::string_view s);
// At most maxChars characters, never cutting a character in two.
std::string utf8Prefix(std::string_view s, std::size_t maxChars);

}  // namespace nodara::svc
