// The device key on Windows: the Credential Manager entry and CNG. Wine 8 has
// no RSA-OAEP in its CNG, so the envelope cases say so and skip there; they
// must be confirmed on real Windows.
#include <gmock/gmock.h>

#include "crypto/base64.h"
#include "crypto/crypto_commands.h"
#include "crypto/device_key_test_fixture.h"
#include "platform/credential_store.h"
#include "testing/command_test_support.h"

namespace nodara::crypto {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using ::testing::StartsWith;

class DeviceKey : public DeviceKeyTest {
 protected:
  // Skips under Wine, whose CNG lacks OAEP, when the envelope cannot be made.
  std::optional<std::string> seal_or_skip(const std::string& key, const std::string& text) {
    const auto sealed = encrypt_secret(key, text);
    if (!sealed.ok() && testing_support::running_under_wine()) return std::nullopt;
    return value_of(sealed).get<std::string>();
  }
};

#define SKIP_WITHOUT_OAEP() \
  GTEST_SKIP() << "Wine's CNG has no RSA-OAEP; confirm this case on Windows"

TEST_F(DeviceKey, FirstCallCreatesTheSecondReusesIt) {
  const Json first = value_of(get_or_generate_keypair());
  EXPECT_EQ(first["is_newly_generated"], true);
  EXPECT_EQ(first.begin().key(), "public_key_base64");
  const Json second = value_of(get_or_generate_keypair());
  EXPECT_EQ(second, Json({{"public_key_base64", first["public_key_base64"]}, {"is_newly_generated", false}}));

  const auto pem = base64_decode(first["public_key_base64"].get<std::string>());
  ASSERT_TRUE(pem);
  EXPECT_THAT(*pem, StartsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
  EXPECT_TRUE(pem->ends_with("\n-----END RSA PUBLIC KEY-----\n"));
  // The stored private key is the PKCS#8 PEM, as UTF-8 bytes in the credential.
  const auto stored = platform::read_secret(kKeyService, kKeyAccount);
  ASSERT_TRUE(std::holds_alternative<std::string>(stored));
  EXPECT_THAT(std::get<std::string>(stored), StartsWith("-----BEGIN PRIVATE KEY-----\n"));
}

TEST_F(DeviceKey, ACorruptCredentialIsReplaced) {
  ASSERT_FALSE(platform::write_secret(kKeyService, kKeyAccount, "not a key"));
  EXPECT_EQ(value_of(get_or_generate_keypair())["is_newly_generated"], true);
  EXPECT_THAT(error_of(decrypt_secret(std::string(344, 'A'))), StartsWith("Failed to decrypt secret: "));
  ASSERT_FALSE(platform::write_secret(kKeyService, kKeyAccount, "not a key"));
  EXPECT_THAT(error_of(decrypt_secret(std::string(344, 'A'))), StartsWith("Failed to parse stored private key: "));
}

TEST_F(DeviceKey, MissingCredentialTexts) {
  EXPECT_EQ(error_of(decrypt_secret(std::string(344, 'A'))),
            "Private key not found in OS keyring. Cannot decrypt secret.");
  EXPECT_TRUE(std::holds_alternative<platform::CredentialMissing>(platform::read_secret(kKeyService, kKeyAccount)));
  EXPECT_EQ(error_of(encrypt_secret("not a key", "x")), "Failed to decode RSA public key as PKCS#1 or PKCS#8/SPKI PEM");
}

TEST_F(DeviceKey, EnvelopesRoundTrip) {
  const std::string key = value_of(get_or_generate_keypair())["public_key_base64"];
  for (const std::string& text : {std::string(), std::string(190, 'x'), std::string("café ✓ 秘密")}) {
    const auto envelope = seal_or_skip(key, text);
    if (!envelope) SKIP_WITHOUT_OAEP();
    EXPECT_EQ(envelope->size(), 344u);
    EXPECT_EQ(value_of(decrypt_secret(*envelope)), text);
  }
  EXPECT_NE(seal_or_skip(key, "same"), seal_or_skip(key, "same"));
  EXPECT_THAT(error_of(encrypt_secret(key, std::string(191, 'x'))), StartsWith("Failed to encrypt secret: "));
}

TEST(CredentialStore, WriteReplaceReadDelete) {
  const std::string service = "nodara_test_store", account = "roundtrip";
  ASSERT_FALSE(platform::write_secret(service, account, "first"));
  ASSERT_FALSE(platform::write_secret(service, account, "second ✓"));
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), "second ✓");
  EXPECT_FALSE(platform::delete_secret(service, account));
  EXPECT_TRUE(std::holds_alternative<platform::CredentialMissing>(platform::read_secret(service, account)));
  EXPECT_FALSE(platform::delete_secret(service, account));
}

TEST(CredentialStore, SecretsUpToTheBlobLimitOnly) {
  const std::string service = "nodara_test_store", account = "limit";
  const std::string largest(2560, 'k');
  ASSERT_FALSE(platform::write_secret(service, account, largest));
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), largest);
  const auto refused = platform::write_secret(service, account, largest + "k");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, platform::CredentialError::Kind::Failed);
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), largest);  // unchanged
  EXPECT_FALSE(platform::delete_secret(service, account));
}

}  // namespace
}  // namespace nodara::crypto
