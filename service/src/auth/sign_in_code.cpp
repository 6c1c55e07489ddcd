/*
 * Derives the short code that the app and the confirmation page both show, and seals or opens the
 * GitHub identity held between callback and confirmation. The code depends only on the state
 * string, so each side computes it on its own. A sealed identity is a random secretbox nonce
 * followed by the authenticated ciphertext of its JSON, in base64url.
 */
#include "auth/sign_in_code.hpp"

#include <openssl/sha.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "util/random.hpp"

namespace nodara::svc {
namespace {

// The fixed label makes this key differ from other HMACs of the same secret.
std::string sealKey(const std::string& secret) { return hmacSha256(secret, "held sign-in identity"); }

}  // namespace

std::string signInCode(const std::string& state) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(state.data()), state.size(), digest);
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code.push_back('-');
    code.push_back(alphabet[digest[i] % 32]);
  }
  return code;
}

std::string sealIdentity(const std::string& secret, const GithubIdentity& id) {
  const std::string plain = nlohmann::json{{"id", id.id},
                                           {"login", id.login},
                                           {"name", id.name},
                                           {"avatarUrl", id.avatarUrl},
                                           {"verifiedEmail", id.verifiedEmail},
                                           {"scopes", id.scopes},
                                           {"sealedToken", id.sealedToken}}
                                .dump();
  const std::string key = sealKey(secret);
  // Room for the nonce, then the MAC and the ciphertext, which is as long as the JSON.
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key.data()));
  return base64UrlEncode(out);
}

std::optional<GithubIdentity> openIdentity(const std::string& secret, const std::string& sealed) {
  std::string raw;
  // Input shorter than nonce plus MAC is refused before those lengths are subtracted below.
  if (!base64UrlDecode(sealed, raw) || raw.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const std::string key = sealKey(secret);
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t cipherLen = raw.size() - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
  // Fails on a different key or on any altered byte.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherLen, nonce, reinterpret_cast<const unsigned char*>(key.data())) != 0) {
    return std::nullopt;
  }
  auto j = nlohmann::json::parse(plain, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  GithubIdentity id;
  id.id = j.value("id", "");
  id.login = j.value("login", "");
  id.name = j.value("name", "");
  id.avatarUrl = j.value("avatarUrl", "");
  id.verifiedEmail = j.value("verifiedEmail", "");
  id.scopes = j.value("scopes", "");
  id.sealedToken = j.value("sealedToken", "");
  // An identity without an id is treated as unreadable.
  if (id.id.empty()) return std::nullopt;
  return id;
}

}  // namespace nodara::svc
