/*
 * Accepts a public key either as PEM text or as base64 of a PEM. The input is trimmed, then
 * decoded from base64 unless it already starts with a BEGIN line. The result goes to
 * parse_public_key_pem, whose own error is replaced by one fixed message.
 */
#include "core/utf8.h"
#include "crypto/base64.h"
#include "crypto/rsa_envelope.h"

namespace nodara::crypto {

// What get_or_generate_keypair hands out (base64 of a PEM) or a PEM text itself.
Outcome<Key> parse_public_key_text(const std::string& text) {
  const auto ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  const std::string trimmed = b == std::string::npos ? "" : text.substr(b, text.find_last_not_of(ws) - b + 1);
  std::string pem = trimmed;
  if (!(trimmed.size() >= 10 && trimmed.rfind("-----BEGIN", 0) == 0)) {
    if (auto decoded = base64_decode(trimmed); decoded && is_valid_utf8(*decoded)) pem = *decoded;
  }
  auto key = parse_public_key_pem(pem);
  if (std::holds_alternative<CryptoError>(key)) {
    return CryptoError{"Failed to decode RSA public key as PKCS#1 or PKCS#8/SPKI PEM"};
  }
  return key;
}

}  // namespace nodara::crypto
