#pragma once
// AES-256-GCM with a 96-bit nonce and a 128-bit tag, and the system's
// cryptographic random source: what the hybrid envelope needs for values too
// long for one RSA-OAEP block. OpenSSL on Linux, CNG on Windows.
#include <cstddef>
#include <string>

#include "crypto/rsa_envelope.h"

namespace nodara::crypto {

inline constexpr size_t kAesKeyBytes = 32;
inline constexpr size_t kGcmNonceBytes = 12;
inline constexpr size_t kGcmTagBytes = 16;

Outcome<std::string> random_bytes(size_t count);

// The ciphertext followed by the tag, as Web Crypto's AES-GCM lays it out.
Outcome<std::string> aes_gcm_seal(const std::string& key, const std::string& nonce, const std::string& plaintext);
Outcome<std::string> aes_gcm_open(const std::string& key, const std::string& nonce, const std::string& sealed);

}  // namespace nodara::crypto
