// The device key cases that need OpenSSL or node besides the ones every system
// shares (device_key_test.cpp). Runs against the session's real Secret Service
// (the suite starts one); every test puts the device key entry back as it found it.
#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <map>

#include "crypto/base64.h"
#include "crypto/crypto_commands.h"
#include "crypto/device_key_test_fixture.h"
#include "platform/credential_store.h"
#include "testing/command_test_support.h"
#include "testing/keyring_test_support.h"

namespace nodara::crypto {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using ::testing::StartsWith;

void need_default_keyring_collection() { ASSERT_EQ(testing_support::ensure_default_keyring_collection(), ""); }

class DeviceKeyOpenSsl : public DeviceKeyTest {
 protected:
  static void SetUpTestSuite() { need_default_keyring_collection(); }

  std::string device_public_key() { return value_of(get_or_generate_keypair())["public_key_base64"]; }

  std::string seal(const std::string& key, const std::string& text) {
    return value_of(encrypt_secret(key, text)).get<std::string>();
  }
};

TEST_F(DeviceKeyOpenSsl, AcceptsBothPemFormsAndRefusesBareDer) {
  const std::string key_text = device_public_key();
  const std::string pkcs1_pem = base64_decode(key_text).value();
  // The same key as SubjectPublicKeyInfo, PEM and bare DER, made with OpenSSL directly.
  BIO* in = BIO_new_mem_buf(pkcs1_pem.data(), static_cast<int>(pkcs1_pem.size()));
  char *name = nullptr, *header = nullptr;
  unsigned char* pkcs1 = nullptr;
  long pkcs1_len = 0;
  ASSERT_EQ(PEM_read_bio(in, &name, &header, &pkcs1, &pkcs1_len), 1);
  const unsigned char* p = pkcs1;
  EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, pkcs1_len);
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(pkcs1);
  BIO_free(in);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const std::string spki_pem(data, static_cast<size_t>(BIO_get_mem_data(bio, &data)));
  BIO_free(bio);
  unsigned char* der = nullptr;
  const int der_len = i2d_PUBKEY(key, &der);
  EVP_PKEY_free(key);
  const std::string spki_der_b64 = base64_encode(std::string(reinterpret_cast<char*>(der), der_len));
  OPENSSL_free(der);

  for (const std::string& form : {key_text, pkcs1_pem, "\n  " + pkcs1_pem + "\n\n", spki_pem, base64_encode(spki_pem)}) {
    EXPECT_EQ(value_of(decrypt_secret(seal(form, "same secret"))), "same secret") << form;
  }
  const std::string refused = "Failed to decode RSA public key as PKCS#1 or PKCS#8/SPKI PEM";
  for (const std::string& bad : {spki_der_b64, std::string("not a key"), std::string()}) {
    EXPECT_EQ(error_of(encrypt_secret(bad, "x")), refused);
  }
}

TEST_F(DeviceKeyOpenSsl, DamagedEnvelopesAreRefused) {
  const std::string envelope = seal(device_public_key(), "secret");
  std::string flipped = envelope;
  flipped[100] = flipped[100] == 'A' ? 'B' : 'A';
  EXPECT_THAT(error_of(decrypt_secret(flipped)), StartsWith("Failed to decrypt secret: "));
  std::string noncanonical = envelope;
  noncanonical[341] = 'B';  // last character before "==": its low bits must be zero
  EXPECT_THAT(error_of(decrypt_secret(noncanonical)), StartsWith("Invalid base64 encrypted payload: "));
  EXPECT_THAT(error_of(decrypt_secret("not base64!")), StartsWith("Invalid base64 encrypted payload: "));
  EXPECT_THAT(error_of(decrypt_secret(envelope.substr(4))), StartsWith("Failed to decrypt secret: "));
}

TEST_F(DeviceKeyOpenSsl, OpensAnEnvelopeMadeByWebCrypto) {
  const std::string key = device_public_key();
  const char* script = R"js(
    const { webcrypto, createPublicKey } = require('crypto');
    const pem = Buffer.from(process.env.NODARA_PUB, 'base64').toString();
    const spki = createPublicKey({ key: pem, format: 'pem', type: 'pkcs1' }).export({ type: 'spki', format: 'der' });
    (async () => {
      const k = await webcrypto.subtle.importKey('spki', spki, { name: 'RSA-OAEP', hash: 'SHA-256' }, false, ['encrypt']);
      const ct = await webcrypto.subtle.encrypt({ name: 'RSA-OAEP' }, k, new TextEncoder().encode(process.env.NODARA_MSG));
      process.stdout.write(Buffer.from(ct).toString('base64'));
    })();
  )js";
  platform::ProcessOptions options;
  options.extra_env = {{"NODARA_PUB", key}, {"NODARA_MSG", "from the browser ✓"}};
  auto run = platform::run_process("node", {"-e", script}, options);
  ASSERT_TRUE(std::holds_alternative<platform::ProcessOutput>(run)) << "node is needed for this test";
  const auto& out = std::get<platform::ProcessOutput>(run);
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(value_of(decrypt_secret(out.stdout_text)), "from the browser ✓");
}

// Web Crypto's side of the hybrid envelope, as the browser path builds and opens it.
const char* kWebCryptoHybrid = R"js(
  const { webcrypto, createPublicKey } = require('crypto');
  const subtle = webcrypto.subtle;
  const b64 = (b) => Buffer.from(b).toString('base64');
  async function seal(spki, text) {
    const rsa = await subtle.importKey('spki', spki, { name: 'RSA-OAEP', hash: 'SHA-256' }, false, ['encrypt']);
    const raw = webcrypto.getRandomValues(new Uint8Array(32));
    const iv = webcrypto.getRandomValues(new Uint8Array(12));
    const aes = await subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt']);
    const body = await subtle.encrypt({ name: 'AES-GCM', iv }, aes, new TextEncoder().encode(text));
    const wrapped = await subtle.encrypt({ name: 'RSA-OAEP' }, rsa, raw);
    return 'hybrid1:' + b64(wrapped) + ':' + b64(iv) + ':' + b64(body);
  }
  async function open(privateKey, envelope) {
    const [, wrapped, iv, body] = envelope.split(':');
    const raw = await subtle.decrypt({ name: 'RSA-OAEP' }, privateKey, Buffer.from(wrapped, 'base64'));
    const aes = await subtle.importKey('raw', raw, 'AES-GCM', false, ['decrypt']);
    const plain = await subtle.decrypt({ name: 'AES-GCM', iv: Buffer.from(iv, 'base64') }, aes, Buffer.from(body, 'base64'));
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  }
)js";

platform::ProcessOutput run_node(const std::string& script, std::map<std::string, std::string> env) {
  platform::ProcessOptions options;
  options.extra_env = std::move(env);
  auto run = platform::run_process("node", {"-e", std::string(kWebCryptoHybrid) + script}, options);
  EXPECT_TRUE(std::holds_alternative<platform::ProcessOutput>(run)) << "node is needed for this test";
  if (!std::holds_alternative<platform::ProcessOutput>(run)) return {};
  auto out = std::get<platform::ProcessOutput>(run);
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  return out;
}

TEST_F(DeviceKeyOpenSsl, HybridEnvelopesCrossBetweenWebCryptoAndTheDevice) {
  const std::string value = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(300, 'k') + "\nsénha ✓\n";
  // The browser seals for the device key; the device opens it.
  const auto from_browser = run_node(R"js(
    const pem = Buffer.from(process.env.NODARA_PUB, 'base64').toString();
    const spki = createPublicKey({ key: pem, format: 'pem', type: 'pkcs1' }).export({ type: 'spki', format: 'der' });
    seal(spki, process.env.NODARA_MSG).then((e) => process.stdout.write(e));
  )js", {{"NODARA_PUB", device_public_key()}, {"NODARA_MSG", value}});
  EXPECT_EQ(value_of(decrypt_secret(from_browser.stdout_text)), value);

  // The device seals for a browser key (its SPKI PEM); the browser opens it.
  const auto browser_key = run_node(R"js(
    subtle.generateKey({ name: 'RSA-OAEP', modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' },
                       true, ['encrypt', 'decrypt']).then(async (k) => {
      const spki = Buffer.from(await subtle.exportKey('spki', k.publicKey));
      const pkcs8 = Buffer.from(await subtle.exportKey('pkcs8', k.privateKey));
      process.stdout.write(createPublicKey({ key: spki, format: 'der', type: 'spki' }).export({ type: 'spki', format: 'pem' })
                           + '|' + pkcs8.toString('base64'));
    });
  )js", {});
  const auto bar = browser_key.stdout_text.find('|');
  ASSERT_NE(bar, std::string::npos);
  const std::string envelope = seal(browser_key.stdout_text.substr(0, bar), value);
  EXPECT_THAT(envelope, StartsWith("hybrid1:"));
  const auto opened = run_node(R"js(
    subtle.importKey('pkcs8', Buffer.from(process.env.NODARA_PRIV, 'base64'), { name: 'RSA-OAEP', hash: 'SHA-256' }, false,
                     ['decrypt']).then((k) => open(k, process.env.NODARA_ENVELOPE)).then((t) => process.stdout.write(t));
  )js", {{"NODARA_PRIV", browser_key.stdout_text.substr(bar + 1)}, {"NODARA_ENVELOPE", envelope}});
  EXPECT_EQ(opened.stdout_text, value);
}

}  // namespace
}  // namespace nodara::crypto
