#pragma once
// The device key pair's codecs and the secret envelope: RSA-2048 (e = 65537),
// PKCS#8 PEM private key, base64 of a PKCS#1 "RSA PUBLIC KEY" PEM as the public
// key text, RSAES-OAEP with SHA-256 / MGF1-SHA-256 / empty label.
// OpenSSL on Linux, CNG and Crypt32 on Windows.
#include <memory>
#include <string>
#include <variant>

namespace nodara::crypto {

struct RsaKey;  // the platform's key handle
struct RsaKeyFree {
  void operator()(RsaKey* key) const;
};
using Key = std::unique_ptr<RsaKey, RsaKeyFree>;

struct CryptoError {
  std::string reason;  // the codec's description; never holds key material
};

template <class T>
using Outcome = std::variant<T, CryptoError>;

Outcome<Key> generate_rsa_key();
Outcome<std::string> private_key_pem(const RsaKey& key);          // PKCS#8 PEM
Outcome<Key> parse_private_key_pem(const std::string& pem);       // PKCS#8 PEM of an RSA key only
Outcome<std::string> public_key_text(const RsaKey& key);          // base64 of the PKCS#1 PEM

// The first PEM block: "RSA PUBLIC KEY" (PKCS#1) or "PUBLIC KEY" (SPKI, rsaEncryption).
Outcome<Key> parse_public_key_pem(const std::string& pem);

// A PEM text of either label, or base64 of one, trimmed first.
Outcome<Key> parse_public_key_text(const std::string& text);

Outcome<std::string> oaep_encrypt(const RsaKey& key, const std::string& plaintext);
Outcome<std::string> oaep_decrypt(const RsaKey& key, const std::string& ciphertext);

}  // namespace nodara::crypto
