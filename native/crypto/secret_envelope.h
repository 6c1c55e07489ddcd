#pragma once
// The secret envelope as text. A value of up to 190 UTF-8 bytes is one
// RSA-OAEP block in base64 (344 characters), the form every peer reads. A
// longer value (a certificate, a private key, a long connection string) is
// sealed with a fresh AES-256-GCM key that travels in such a block:
//   "hybrid1:" base64(OAEP block of the key) ":" base64(nonce) ":" base64(ciphertext and tag)
// The marker holds a ":" that base64 never does, so the two forms cannot be confused.
#include <optional>
#include <string>
#include <string_view>

#include "crypto/rsa_envelope.h"

namespace nodara::crypto {

inline constexpr std::string_view kHybridMarker = "hybrid1:";
inline constexpr size_t kSingleBlockLimit = 190;  // RSA-2048 with OAEP/SHA-256

Outcome<std::string> seal_envelope(const RsaKey& key, const std::string& text);

struct ParsedEnvelope {
  std::string rsa_block;
  bool hybrid = false;
  std::string nonce;
  std::string sealed;  // ciphertext and tag
};

// Nothing when the text is neither form (bad base64, wrong number of parts).
std::optional<ParsedEnvelope> parse_envelope(std::string_view text);

Outcome<std::string> open_envelope(const RsaKey& key, const ParsedEnvelope& envelope);

}  // namespace nodara::crypto
