/*
 * Builds the sign-in group from the shared App, with code rules keyed by an HMAC of the signing
 * key. It registers the account and GitHub routes and purges stale codes, sign-in states and
 * unconfirmed accounts. It also supplies address normalising and password length checks.
 */
#include "auth/auth_group.hpp"

#include <algorithm>

#include "app.hpp"
#include "util/random.hpp"

namespace nodara::svc {

std::unique_ptr<Group> makeAuthGroup(App& app) { return std::make_unique<AuthGroup>(app); }

AuthGroup::AuthGroup(App& a)
    : app(a),
      auth(a.db),
      hasher(a.settings.hashOpsLimit, a.settings.hashMemLimit),
      codes(hmacSha256(a.signingKey, "one-time codes"), a.settings.codeTtlSeconds * 1000),
      githubTokens(a.db, a.settings.githubTokenKey),
      dummyHash(hasher.hash(randomHex(16))) {}

void AuthGroup::addRoutes(Router& r) {
  addAccountRoutes(r, *this);
  addGithubRoutes(r, *this);
}

void AuthGroup::purge(std::int64_t now) {
  // Seconds become milliseconds, and the LL keeps the product in 64 bits.
  const std::int64_t ttl = app.settings.unverifiedTtlSeconds * 1000LL;
  // Sign-in states are useless after minutes; they go within an hour, and never outlive the limit.
  auth.purgeExpired(now, std::min<std::int64_t>(ttl, 3'600'000), ttl);
  // Registrations nobody confirmed would otherwise keep their address and password forever.
  app.db.query("DELETE FROM users WHERE login_email_verified = 0 AND github_id IS NULL AND created_at < $1",
               {now - ttl});
}

std::string normaliseEmail(const std::string& raw, const std::string& field) {
  auto b = raw.find_first_not_of(" \t\r\n");
  auto e = raw.find_last_not_of(" \t\r\n");
  // An all-blank input becomes empty and fails the check below.
  std::string email = b == std::string::npos ? "" : raw.substr(b, e - b + 1);
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = email.find('@');
  bool ok = !email.empty() && email.size() <= 254 && at != std::string::npos && at > 0 &&
            email.find('@', at + 1) == std::string::npos && email.find('.', at + 2) != std::string::npos &&
            email.back() != '.';
  // Control bytes, space, DEL and < > , ; are refused, while bytes above 127 pass.
  for (unsigned char c : email) ok = ok && c > 32 && c != 127 && c != '<' && c != '>' && c != ',' && c != ';';
  if (!ok) throw ApiError::field(400, field, "Enter a valid email address.");
  return email;
}

void checkNewPassword(const std::string& password, const std::string& field) {
  // Sizes are counted in bytes, not characters.
  if (password.size() < 8) throw ApiError::field(400, field, "Password must be at least 8 characters long.");
  if (password.size() > 1024) throw ApiError::field(400, field, "Password must be at most 1024 characters long.");
}

}  // namespace nodara::svc
