/*
 * Seals GitHub access tokens with libsodium's secretbox under the configured key and keeps one
 * sealed token per user in github_tokens. Sealed text is base64url of nonce, MAC and ciphertext.
 * Without a usable key, seal answers "", read answers nothing and replace deletes.
 */
#include "github/github_tokens.hpp"

#include <sodium.h>

#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {

GithubTokens::GithubTokens(Database& db, std::string key) : db_(db), key_(std::move(key)) {
  // A key of the wrong length is cleared, which turns the store off.
  if (!key_.empty() && key_.size() != crypto_secretbox_KEYBYTES) key_.clear();
}

std::string GithubTokens::seal(const std::string& token) const {
  if (!enabled() || token.empty()) return "";
  // Layout: nonce, then MAC, then ciphertext as long as the token; a 40-byte token gives 24 + 16 +
  // 40 = 80 bytes.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + token.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // A fresh random nonce each time, so one token seals differently on each call.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(token.data()),
                        token.size(), nonce, reinterpret_cast<const unsigned char*>(key_.data()));
  return base64UrlEncode(box);
}

std::optional<std::string> GithubTokens::open(const std::string& sealed) const {
  std::string box;
  if (!enabled() || !base64UrlDecode(sealed, box) ||
      box.size() <= crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
  const std::size_t cipherLen = box.size() - crypto_secretbox_NONCEBYTES;
  std::string token(cipherLen - crypto_secretbox_MACBYTES, '\0');
  // A wrong key or an altered box fails authentication and gives nothing.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherLen, nonce, reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
    return std::nullopt;
  }
  return token;
}

void GithubTokens::replace(const std::string& userId, const std::string& sealed) {
  // A disabled store or empty seal deletes any row, so no older token stays readable.
  if (!enabled() || sealed.empty()) {
    forget(userId);
    return;
  }
  // The upsert keeps one row per user.
  db_.query(
      "INSERT INTO github_tokens (user_id, sealed, updated_at) VALUES ($1, $2, $3) "
      "ON CONFLICT (user_id) DO UPDATE SET sealed = excluded.sealed, updated_at = excluded.updated_at",
      {userId, sealed, nowMs()});
}

std::optional<std::string> GithubTokens::read(const std::string& userId) {
  if (!enabled()) return std::nullopt;
  auto r = db_.query("SELECT sealed FROM github_tokens WHERE user_id = $1", {userId});
  if (r.empty()) return std::nullopt;
  // A row that no longer opens reads as no token; the row itself stays.
  return open(r.rows[0].text(0));
}

void GithubTokens::forget(const std::string& userId) {
  db_.query("DELETE FROM github_tokens WHERE user_id = $1", {userId});
}

}  // namespace nodara::svc
