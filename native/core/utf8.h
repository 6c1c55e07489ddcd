#pragma once
#include <string>
#include <string_view>

namespace nodara {

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// UTF-16 (as Windows hands out names and output) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// UTF-8 to UTF-16 for Windows APIs; invalid input bytes become U+FFFD first.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace nodara
