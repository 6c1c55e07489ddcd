#pragma once
// DER for RSA keys: PKCS#1 RSAPublicKey, X.509 SubjectPublicKeyInfo
// (rsaEncryption) and PKCS#8 PrivateKeyInfo holding a PKCS#1 RSAPrivateKey.
// The Windows key code uses it; numbers are unsigned big-endian bytes.
#include <optional>
#include <string>
#include <string_view>

namespace nodara::crypto {

struct RsaPublicNumbers {
  std::string n, e;
};

struct RsaPrivateNumbers {
  std::string n, e, d, p, q, dp, dq, qinv;
};

std::string der_rsa_public_key(const RsaPublicNumbers& key);
std::optional<RsaPublicNumbers> parse_rsa_public_key(std::string_view der);
std::optional<RsaPublicNumbers> parse_rsa_spki(std::string_view der);

std::string der_pkcs8_rsa_private_key(const RsaPrivateNumbers& key);
std::optional<RsaPrivateNumbers> parse_pkcs8_rsa_private_key(std::string_view der);

}  // namespace nodara::crypto
