#include "app.hpp"

#include <algorithm>

#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {

namespace {
std::string loadSigningKey(SettingsRepo& kv) {
  // The first replica to start stores its key; every other one reads that key.
  std::string hex = kv.getOrInsert("token_signing_key", randomHex(32));
  return hex;
}
}  // namespace

App::App(Settings s, Database& database, std::unique_ptr<Mailer> m)
    : settings(std::move(s)),
      db(database),
      users(db),
      auth(db),
      kv(db),
      events(db),
      signingKey(loadSigningKey(kv)),
      jwt(signingKey),
      hasher(settings.hashOpsLimit, settings.hashMemLimit),
      codes(hmacSha256(signingKey, "one-time codes"), settings.codeTtlSeconds * 1000),
      mailer(std::move(m)),
      hub(events, db.engine() == Engine::Postgres),
      dummyHash(hasher.hash(randomHex(16))) {}

User requireUser(App& app, const Request& req) {
  auto auth = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (auth.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), auth.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      })) {
    throw ApiError::message(401, "Authentication required.");
  }
  auto claims = app.jwt.verify(auth.substr(prefix.size()), nowSeconds());
  if (!claims) throw ApiError::message(401, "Invalid or expired session token.");
  auto user = app.users.byId((*claims)["sub"].get<std::string>());
  if (!user) throw ApiError::message(401, "Invalid or expired session token.");
  return *user;
}

std::string issueToken(App& app, const User& u) {
  nlohmann::json claims = {{"sub", u.id},
                           {"email", contactEmail(u)},
                           {"name", u.name},
                           {"avatar_url", u.avatarUrl},
                           {"provider", u.provider},
                           {"global_role", u.globalRole}};
  return app.jwt.sign(claims, app.settings.tokenTtlSeconds, nowSeconds());
}

void applyOwner(App& app, const std::string& loginEmail) {
  if (!app.settings.ownerEmail.empty() && app.settings.ownerEmail == loginEmail) app.users.grantOwner(loginEmail);
}

std::string normaliseEmail(const std::string& raw, const std::string& field) {
  auto b = raw.find_first_not_of(" \t\r\n");
  auto e = raw.find_last_not_of(" \t\r\n");
  std::string email = b == std::string::npos ? "" : raw.substr(b, e - b + 1);
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = email.find('@');
  bool ok = !email.empty() && email.size() <= 254 && at != std::string::npos && at > 0 &&
            email.find('@', at + 1) == std::string::npos && email.find('.', at + 2) != std::string::npos &&
            email.back() != '.';
  for (unsigned char c : email) ok = ok && c > 32 && c != 127 && c != '<' && c != '>' && c != ',' && c != ';';
  if (!ok) throw ApiError::field(400, field, "Enter a valid email address.");
  return email;
}

void checkNewPassword(const std::string& password, const std::string& field) {
  if (password.size() < 8) throw ApiError::field(400, field, "Password must be at least 8 characters long.");
  if (password.size() > 1024) throw ApiError::field(400, field, "Password must be at most 1024 characters long.");
}

}  // namespace nodara::svc
