#pragma once
// The device key pair's codecs and the secret envelope: RSA-2048 (e = 65537),
// PKCS#8 PEM private key, base64 of a PKCS#1 "RSA PUBLIC KEY" PEM as the public
// key text, RSAES-OAEP with SHA-256 / MGF1-SHA-256 / empty label.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <variant>

namespace nodara::crypto {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct CryptoError {
  std::string reason;  // the codec's description; never holds key material
};

template <class T>
using Outcome = std::variant<T, CryptoError>;

Outcome<Pkey> generate_rsa_key();
Outcome<std::string> private_key_pem(EVP_PKEY* key);             // PKCS#8 PEM
Outcome<Pkey> parse_private_key_pem(const std::string& pem);    // PKCS#8 PEM of an RSA key only
Outcome<std::string> public_key_text(EVP_PKEY* key);             // base64 of the PKCS#1 PEM

// A PEM text of either label, or base64 of one.
Outcome<Pkey> parse_public_key_text(const std::string& text);

Outcome<std::string> oaep_encrypt(EVP_PKEY* key, const std::string& plaintext);
Outcome<std::string> oaep_decrypt(EVP_PKEY* key, const std::string& ciphertext);

std::string base64_encode(const std::string& bytes);
// Standard alphabet, canonical padding, no white space.
Outcome<std::string> base64_decode(const std::string& text);

}  // namespace nodara::crypto
