// The DER codec the Windows key code relies on, checked against OpenSSL's own encodings.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "crypto/rsa_der.h"

namespace nodara::crypto {
namespace {

// Runs an i2d-style encoder with a null output pointer so that OpenSSL allocates the buffer. The
// bytes are copied into a string and the buffer is freed with OPENSSL_free.
std::string der_of(int (*encoder)(const EVP_PKEY*, unsigned char**), const EVP_PKEY* key) {
  unsigned char* out = nullptr;
  const int len = encoder(key, &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  OPENSSL_free(out);
  return der;
}

// Adapts PKCS#8 encoding to the encoder signature der_of expects, and frees the intermediate
// structure.
int pkcs8_der(const EVP_PKEY* key, unsigned char** out) {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  const int len = i2d_PKCS8_PRIV_KEY_INFO(info, out);
  PKCS8_PRIV_KEY_INFO_free(info);
  return len;
}

TEST(RsaDer, ReencodesOpenSslKeysByteForByte) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
  ASSERT_NE(key, nullptr);
  const std::string pkcs8 = der_of(pkcs8_der, key);
  const std::string pkcs1_public = der_of(i2d_PublicKey, key);
  const std::string spki = der_of(i2d_PUBKEY, key);
  EVP_PKEY_free(key);

  const auto priv = parse_pkcs8_rsa_private_key(pkcs8);
  ASSERT_TRUE(priv.has_value());
  // Re-encoding the parsed numbers must match OpenSSL's bytes exactly, which checks minimal
  // INTEGERs and length forms. The exponent must be 65537, held as three bytes.
  EXPECT_EQ(der_pkcs8_rsa_private_key(*priv), pkcs8);
  EXPECT_EQ(priv->e, std::string("\x01\x00\x01", 3));

  const auto pub = parse_rsa_public_key(pkcs1_public);
  ASSERT_TRUE(pub.has_value());
  EXPECT_EQ(pub->n, priv->n);
  EXPECT_EQ(der_rsa_public_key(*pub), pkcs1_public);
  const auto from_spki = parse_rsa_spki(spki);
  ASSERT_TRUE(from_spki.has_value());
  EXPECT_EQ(from_spki->n, priv->n);
}

TEST(RsaDer, RefusesOtherKeysAndDamagedInput) {
  EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  const std::string ec_spki = der_of(i2d_PUBKEY, ec);
  const std::string ec_pkcs8 = der_of(pkcs8_der, ec);
  EVP_PKEY_free(ec);
  // EC keys carry a different algorithm OID, so both the SPKI parser and the PKCS#8 parser must
  // refuse them.
  EXPECT_FALSE(parse_rsa_spki(ec_spki).has_value());
  EXPECT_FALSE(parse_pkcs8_rsa_private_key(ec_pkcs8).has_value());
  EXPECT_FALSE(parse_rsa_public_key("").has_value());
  // A SEQUENCE header claiming 65535 bytes with nothing after it must fail the length check.
  EXPECT_FALSE(parse_rsa_public_key(std::string("\x30\x82\xff\xff", 4)).has_value());
}

}  // namespace
}  // namespace nodara::crypto
