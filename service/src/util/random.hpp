/*
 * Declarations of the random, hashing and base64url helpers. Hex output is lowercase and base64url
 * has no padding.
 */
#pragma once
#include <string>

namespace nodara::svc {

std::string randomHex(std::size_t bytes);
std::string randomUuid();
// Six decimal digits, leading zeros kept.
std::string randomCode();
std::string sha256Hex(const std::string& data);
std::string hmacSha256(const std::string& key, const std::string& data);  // raw bytes
std::string toHex(const std::string& raw);
std::string base64UrlEncode(const std::string& raw);
// Fills out only on success; answers false for text that is not unpadded URL-safe base64.
bool base64UrlDecode(const std::string& text, std::string& out);
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace nodara::svc
