// The device key cases every system must pass, written once: the credential
// entry, key generation and the envelope. Each system's own cases stay in
// crypto_test.cpp (OpenSSL) and crypto_windows_test.cpp (CNG, Credential Manager).
//
// Per system: on Linux the session's Secret Service needs a default collection;
// under Wine, whose CNG has no RSA-OAEP, a case that must seal an envelope skips
// (it has to be confirmed on real Windows).
#include <gmock/gmock.h>

#include "crypto/base64.h"
#include "crypto/crypto_commands.h"
#include "crypto/device_key_test_fixture.h"
#include "platform/credential_store.h"
#include "testing/command_test_support.h"
#ifdef _WIN32
#include "testing/os_test_support.h"
#else
#include "testing/keyring_test_support.h"
#endif

namespace nodara::crypto {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using ::testing::StartsWith;

void need_a_credential_store() {
#ifndef _WIN32
  ASSERT_EQ(testing_support::ensure_default_keyring_collection(), "");
#endif
}

bool envelopes_unavailable(const CommandResult& sealed) {
#ifdef _WIN32
  return !sealed.ok() && testing_support::running_under_wine();
#else
  (void)sealed;
  return false;
#endif
}

#define SKIP_WITHOUT_OAEP() GTEST_SKIP() << "Wine's CNG has no RSA-OAEP; confirm this case on Windows"

class DeviceKey : public DeviceKeyTest {
 protected:
  static void SetUpTestSuite() { need_a_credential_store(); }

  std::string device_public_key() { return value_of(get_or_generate_keypair())["public_key_base64"]; }
  // The envelope of `text`, or nothing where the system cannot make one (the case then skips).
  std::optional<std::string> seal(const std::string& key, const std::string& text) {
    const auto sealed = encrypt_secret(key, text);
    if (envelopes_unavailable(sealed)) return std::nullopt;
    return value_of(sealed).get<std::string>();
  }
};

TEST_F(DeviceKey, FirstCallCreatesTheSecondReusesIt) {
  const Json first = value_of(get_or_generate_keypair());
  EXPECT_EQ(first["is_newly_generated"], true);
  EXPECT_EQ(first.begin().key(), "public_key_base64");
  const Json second = value_of(get_or_generate_keypair());
  EXPECT_EQ(second, Json({{"public_key_base64", first["public_key_base64"]}, {"is_newly_generated", false}}));

  const auto pem = base64_decode(first["public_key_base64"].get<std::string>());
  ASSERT_TRUE(pem.has_value());
  EXPECT_THAT(*pem, StartsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
  EXPECT_TRUE(pem->ends_with("\n-----END RSA PUBLIC KEY-----\n"));
  // The stored private key is the PKCS#8 PEM.
  const auto stored = platform::read_secret(kKeyService, kKeyAccount);
  ASSERT_TRUE(std::holds_alternative<std::string>(stored));
  EXPECT_THAT(std::get<std::string>(stored), StartsWith("-----BEGIN PRIVATE KEY-----\n"));
}

TEST_F(DeviceKey, ACorruptCredentialIsReplacedAndOldEnvelopesNoLongerOpen) {
  const std::string old_key = device_public_key();
  const auto envelope = seal(old_key, "for the old key");
  const std::string any_envelope = envelope.value_or(std::string(344, 'A'));
  ASSERT_FALSE(platform::write_secret(kKeyService, kKeyAccount, "not a key"));
  EXPECT_THAT(error_of(decrypt_secret(any_envelope)), StartsWith("Failed to parse stored private key: "));
  const Json replaced = value_of(get_or_generate_keypair());
  EXPECT_EQ(replaced["is_newly_generated"], true);
  EXPECT_NE(replaced["public_key_base64"], old_key);
  EXPECT_THAT(error_of(decrypt_secret(any_envelope)), StartsWith("Failed to decrypt secret: "));
}

TEST_F(DeviceKey, EnvelopesRoundTrip) {
  const std::string key = device_public_key();
  for (const std::string& text : {std::string(), std::string(190, 'x'), std::string("sénha ✓ 秘密 🔑")}) {
    const auto envelope = seal(key, text);
    if (!envelope) SKIP_WITHOUT_OAEP();
    EXPECT_EQ(envelope->size(), 344u);
    EXPECT_NE(*envelope, seal(key, text));  // fresh OAEP seed each time
    EXPECT_EQ(value_of(decrypt_secret("\n " + *envelope + " \n")), text);
  }
}

TEST_F(DeviceKey, LongerValuesTravelInTheHybridEnvelope) {
  const std::string key = device_public_key();
  std::string certificate = "-----BEGIN CERTIFICATE-----\n";
  for (int i = 0; i < 60; ++i) certificate += "MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkqhkiG9w0BAQUFADBaMQswCQYDVQQGEwJJ ✓\n";
  for (const std::string& text : {std::string(191, 'x'), std::string(189, 'x') + "é", certificate}) {
    const auto envelope = seal(key, text);
    if (!envelope) SKIP_WITHOUT_OAEP();
    EXPECT_THAT(*envelope, StartsWith("hybrid1:"));
    EXPECT_NE(*envelope, seal(key, text));  // fresh key and nonce each time
    EXPECT_EQ(value_of(decrypt_secret(" " + *envelope + "\n")), text);
  }
  // 190 bytes, also when the last character takes two of them, stays one block.
  const auto at_limit = seal(key, std::string(188, 'x') + "é");
  if (!at_limit) SKIP_WITHOUT_OAEP();
  EXPECT_EQ(at_limit->size(), 344u);
}

TEST_F(DeviceKey, DamagedHybridEnvelopesAreRefused) {
  const std::string key = device_public_key();
  const auto sealed = seal(key, std::string(500, 'v'));
  if (!sealed) SKIP_WITHOUT_OAEP();
  const std::string& envelope = *sealed;
  const auto nonce_at = envelope.find(':', 8) + 1;
  const auto body_at = envelope.find(':', nonce_at) + 1;
  std::string body_flipped = envelope;
  body_flipped[body_at + 10] = body_flipped[body_at + 10] == 'A' ? 'B' : 'A';
  std::string nonce_flipped = envelope;
  nonce_flipped[nonce_at + 2] = nonce_flipped[nonce_at + 2] == 'A' ? 'B' : 'A';
  std::string key_flipped = envelope;
  key_flipped[50] = key_flipped[50] == 'A' ? 'B' : 'A';
  for (const auto& damaged : {body_flipped, nonce_flipped, key_flipped, envelope.substr(0, envelope.size() - 4)}) {
    EXPECT_THAT(error_of(decrypt_secret(damaged)), StartsWith("Failed to decrypt secret: ")) << damaged;
  }
  for (const std::string& malformed : {envelope + ":AAAA", std::string("hybrid1:") + envelope.substr(8, nonce_at - 9),
                                       envelope.substr(0, body_at) + "not base64!"}) {
    EXPECT_THAT(error_of(decrypt_secret(malformed)), StartsWith("Invalid base64 encrypted payload: ")) << malformed;
  }
}

TEST_F(DeviceKey, ABatchOpensEachEnvelopeAsTheSingleCommandWould) {
  const std::string key = device_public_key();
  const auto short_one = seal(key, "short ✓");
  const auto long_one = seal(key, std::string(700, 'L'));
  const auto empty_one = seal(key, "");
  if (!short_one || !long_one || !empty_one) SKIP_WITHOUT_OAEP();
  std::string damaged = *short_one;
  damaged[20] = damaged[20] == 'A' ? 'B' : 'A';
  const std::vector<std::string> envelopes = {*short_one, " " + *long_one + "\n", damaged, "not base64!", *empty_one};
  const Json answers = value_of(decrypt_secrets(Json(envelopes).dump()));
  ASSERT_EQ(answers.size(), envelopes.size());
  for (std::size_t i = 0; i < envelopes.size(); ++i) {
    const CommandResult single = decrypt_secret(envelopes[i]);
    if (single.ok()) {
      EXPECT_EQ(answers[i], Json({{"value", single.json()}})) << i;
    } else {
      EXPECT_EQ(answers[i], Json({{"error", single.error_text()}})) << i;
    }
  }
  EXPECT_EQ(answers[0]["value"], "short ✓");
  EXPECT_EQ(answers[1]["value"], std::string(700, 'L'));
  EXPECT_EQ(answers[4]["value"], "");
  EXPECT_EQ(value_of(decrypt_secrets("[]")), Json::array());
  // A long list is opened on several threads; every answer still lands in its own place.
  const auto value_for = [](int i) { return std::to_string(i) + "v"; };
  Json many = Json::array();
  for (int i = 0; i < 150; ++i) many.push_back(i % 7 == 3 ? std::string("broken") : *seal(key, value_for(i)));
  const Json opened = value_of(decrypt_secrets(many.dump()));
  ASSERT_EQ(opened.size(), many.size());
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(opened[i], i % 7 == 3 ? Json({{"error", "Invalid base64 encrypted payload: invalid base64 text"}})
                                    : Json({{"value", value_for(i)}}))
        << i;
  }
  for (const char* bad : {"", "not json", "{}", "[1]", "[\"a\", null]"}) {
    EXPECT_EQ(error_of(decrypt_secrets(bad)), "Invalid envelope list: expected a JSON array of texts") << bad;
  }
}

TEST_F(DeviceKey, WithoutACredentialNothingDecryptsAndBadKeysAreNamed) {
  EXPECT_EQ(error_of(decrypt_secret(std::string(344, 'A'))),
            "Private key not found in OS keyring. Cannot decrypt secret.");
  EXPECT_EQ(error_of(decrypt_secrets(Json::array({std::string(344, 'A')}).dump())),
            "Private key not found in OS keyring. Cannot decrypt secret.");
  EXPECT_TRUE(std::holds_alternative<platform::CredentialMissing>(platform::read_secret(kKeyService, kKeyAccount)));
  EXPECT_EQ(error_of(encrypt_secret("not a key", "x")), "Failed to decode RSA public key as PKCS#1 or PKCS#8/SPKI PEM");
}

class CredentialStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { need_a_credential_store(); }
};

TEST_F(CredentialStore, WriteReplaceReadDelete) {
  const std::string service = "nodara_test_store", account = "roundtrip";
  ASSERT_FALSE(platform::write_secret(service, account, "first"));
  ASSERT_FALSE(platform::write_secret(service, account, "second ✓"));
  EXPECT_EQ(std::get<std::string>(platform::read_secret(service, account)), "second ✓");
  EXPECT_FALSE(platform::delete_secret(service, account));
  EXPECT_TRUE(std::holds_alternative<platform::CredentialMissing>(platform::read_secret(service, account)));
  EXPECT_FALSE(platform::delete_secret(service, account));
}

}  // namespace
}  // namespace nodara::crypto
