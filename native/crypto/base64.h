#pragma once
// Standard base64 (RFC 4648: "+", "/", "=" padding, no line breaks).
#include <optional>
#include <string>
#include <string_view>

namespace nodara::crypto {

std::string base64_encode(std::string_view bytes);

// Canonical input only: no white space, correct padding, unused bits zero.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace nodara::crypto
