// AES-256-GCM as the hybrid envelope uses it, the same on every system: a published test vector
// (so OpenSSL and CNG lay out ciphertext and tag alike, as Web Crypto does), and refusals.
#include <gtest/gtest.h>

#include "crypto/aes_gcm.h"

namespace nodara::crypto {
namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

template <class T>
T value(const Outcome<T>& o) {
  if (auto* e = std::get_if<CryptoError>(&o)) ADD_FAILURE() << e->reason;
  return std::holds_alternative<T>(o) ? std::get<T>(o) : T{};
}

TEST(AesGcm, MatchesThePublishedVectorAndOpensWhatItSeals) {
  // GCM test case 14: 256-bit zero key, 96-bit zero nonce, one zero block.
  const std::string key(32, '\0'), nonce(12, '\0'), block(16, '\0');
  const std::string sealed = value(aes_gcm_seal(key, nonce, block));
  EXPECT_EQ(hex(sealed), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  EXPECT_EQ(value(aes_gcm_open(key, nonce, sealed)), block);

  const std::string fresh_key = value(random_bytes(kAesKeyBytes));
  const std::string fresh_nonce = value(random_bytes(kGcmNonceBytes));
  EXPECT_EQ(fresh_key.size(), kAesKeyBytes);
  EXPECT_NE(fresh_key, value(random_bytes(kAesKeyBytes)));
  const std::string text = std::string(5000, 'p') + " ✓";
  EXPECT_EQ(value(aes_gcm_open(fresh_key, fresh_nonce, value(aes_gcm_seal(fresh_key, fresh_nonce, text)))), text);
  EXPECT_EQ(value(aes_gcm_open(fresh_key, fresh_nonce, value(aes_gcm_seal(fresh_key, fresh_nonce, "")))), "");
}

TEST(AesGcm, RefusesChangedDataWrongKeysAndShortInput) {
  const std::string key(32, 'k'), nonce(12, 'n');
  const std::string sealed = value(aes_gcm_seal(key, nonce, "secret value"));
  for (size_t at : {size_t{0}, sealed.size() - 1}) {  // first ciphertext byte, last tag byte
    std::string changed = sealed;
    changed[at] ^= 1;
    EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_open(key, nonce, changed))) << at;
  }
  EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_open(std::string(32, 'x'), nonce, sealed)));
  EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_open(key, std::string(12, 'x'), sealed)));
  EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_open(key, nonce, sealed.substr(0, 15))));
  EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_seal(std::string(16, 'k'), nonce, "x")));
  EXPECT_TRUE(std::holds_alternative<CryptoError>(aes_gcm_seal(key, std::string(8, 'n'), "x")));
}

}  // namespace
}  // namespace nodara::crypto
