/*
 * Turns a secret into envelope text with the RSA key, and back again. A short value becomes one
 * OAEP block in base64. A longer one is sealed under a fresh AES-GCM key and nonce; that key is
 * wrapped in an OAEP block, and the three parts are joined after the marker. parse_envelope only
 * splits and decodes the text; open_envelope then unwraps the block and, in the hybrid form, opens
 * the sealed part with the recovered key.
 */
#include "crypto/secret_envelope.h"

#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "crypto/secure_wipe.h"

namespace nodara::crypto {
namespace {

// Zeroes the AES key when it leaves scope, so every early error return below wipes it as well.
struct Wiped {
  std::string text;
  ~Wiped() { secure_wipe(text); }
};

}  // namespace

Outcome<std::string> seal_envelope(const RsaKey& key, const std::string& text) {
  if (text.size() <= kSingleBlockLimit) {
    auto block = oaep_encrypt(key, text);
    if (auto* e = std::get_if<CryptoError>(&block)) return *e;
    return base64_encode(std::get<std::string>(block));
  }
  auto aes_key = random_bytes(kAesKeyBytes);
  if (auto* e = std::get_if<CryptoError>(&aes_key)) return *e;
  Wiped wiped_key{std::move(std::get<std::string>(aes_key))};
  auto nonce = random_bytes(kGcmNonceBytes);
  if (auto* e = std::get_if<CryptoError>(&nonce)) return *e;
  auto wrapped = oaep_encrypt(key, wiped_key.text);
  if (auto* e = std::get_if<CryptoError>(&wrapped)) return *e;
  auto sealed = aes_gcm_seal(wiped_key.text, std::get<std::string>(nonce), text);
  if (auto* e = std::get_if<CryptoError>(&sealed)) return *e;
  return std::string(kHybridMarker) + base64_encode(std::get<std::string>(wrapped)) + ":" +
         base64_encode(std::get<std::string>(nonce)) + ":" + base64_encode(std::get<std::string>(sealed));
}

std::optional<ParsedEnvelope> parse_envelope(std::string_view text) {
  ParsedEnvelope parsed;
  if (!text.starts_with(kHybridMarker)) {
    auto block = base64_decode(text);
    if (!block) return std::nullopt;
    parsed.rsa_block = std::move(*block);
    return parsed;
  }
  text.remove_prefix(kHybridMarker.size());
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  // Exactly two colons must follow the marker: "hybrid1:A:B:C" gives A, B and C, while a missing
  // or a third colon gives nothing.
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  auto block = base64_decode(text.substr(0, first));
  auto nonce = base64_decode(text.substr(first + 1, second - first - 1));
  auto sealed = base64_decode(text.substr(second + 1));
  if (!block || !nonce || !sealed) return std::nullopt;
  parsed.hybrid = true;
  parsed.rsa_block = std::move(*block);
  parsed.nonce = std::move(*nonce);
  parsed.sealed = std::move(*sealed);
  return parsed;
}

Outcome<std::string> open_envelope(const RsaKey& key, const ParsedEnvelope& envelope) {
  auto opened = oaep_decrypt(key, envelope.rsa_block);
  if (auto* e = std::get_if<CryptoError>(&opened)) return *e;
  if (!envelope.hybrid) return opened;
  Wiped aes_key{std::move(std::get<std::string>(opened))};
  // Checks the lengths of the unwrapped key and of the nonce before aes_gcm_open sees either.
  if (aes_key.text.size() != kAesKeyBytes) return CryptoError{"the sealed key has the wrong length"};
  if (envelope.nonce.size() != kGcmNonceBytes) return CryptoError{"the nonce has the wrong length"};
  return aes_gcm_open(aes_key.text, envelope.nonce, envelope.sealed);
}

}  // namespace nodara::crypto
