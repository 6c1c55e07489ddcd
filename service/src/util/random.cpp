/*
 * Random values, hashing and encoding helpers. libsodium supplies the random bytes, base64 and
 * constant-time comparison, and OpenSSL supplies SHA-256 and HMAC. toHex turns raw bytes into
 * lowercase hex and backs both randomHex and sha256Hex. hmacSha256 returns raw bytes, which
 * callers encode themselves.
 */
#include "util/random.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace nodara::svc {

std::string toHex(const std::string& raw) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size() * 2);
  for (unsigned char c : raw) {
    // The high nibble comes first, so byte 0x3a becomes "3a".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string randomHex(std::size_t bytes) {
  // randomHex(16) gives 16 random bytes, which become 32 hex characters.
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return toHex(raw);
}

std::string randomUuid() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Sets the version nibble to 4, as a random UUID requires.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // Sets the two top bits of byte 8 to 10, the RFC 4122 variant.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  // 32 hex digits plus 4 hyphens make 36 characters, and the NUL fills the 37th byte.
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string randomCode() {
  char out[8];
  // randombytes_uniform gives 0 to 999999 without modulo bias, and %06u pads, so 4217 becomes
  // "004217".
  std::snprintf(out, sizeof out, "%06u", static_cast<unsigned>(randombytes_uniform(1000000)));
  return out;
}

std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr)) throw std::runtime_error("sha256 failed");
  // A SHA-256 digest is 32 bytes, which gives 64 hex characters.
  return toHex(std::string(reinterpret_cast<char*>(md), len));
}

std::string hmacSha256(const std::string& key, const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), md, &len)) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string base64UrlEncode(const std::string& raw) {
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), variant);
  // ENCODED_LEN counts a trailing NUL, so the string is trimmed to the text actually written. For
  // example, 3 bytes give 4 characters.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

bool base64UrlDecode(const std::string& text, std::string& out) {
  // Every 4 characters decode to at most 3 bytes, and the extra 3 leave room for a trailing
  // partial group.
  std::vector<unsigned char> buf(text.size() * 3 / 4 + 3);
  std::size_t len = 0;
  if (sodium_base642bin(buf.data(), buf.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return false;
  }
  // out is only written on success, so a failed decode leaves it unchanged.
  out.assign(reinterpret_cast<char*>(buf.data()), len);
  return true;
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  // Unequal lengths answer false at once; only strings of equal length go through sodium_memcmp.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace nodara::svc
