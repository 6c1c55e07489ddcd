/*
 * Fills `bytes` bytes with OpenSSL's RAND_bytes and writes each one as two lower-case hex digits,
 * high nibble first, so 24 bytes give 48 characters.
 */
#include "app/random_token.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace nodara::host {

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random source");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace nodara::host
