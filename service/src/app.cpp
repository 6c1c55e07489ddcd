#include "app.hpp"

#include "util/random.hpp"

namespace nodara::svc {

namespace {
std::string loadSigningKey(SettingsRepo& kv) {
  // The first replica to start stores its key; every other one reads that key.
  return kv.getOrInsert("token_signing_key", randomHex(32));
}
}  // namespace

App::App(Settings s, Database& database, std::unique_ptr<Mailer> m)
    : settings(std::move(s)),
      db(database),
      kv(db),
      users(db),
      events(db),
      hub(events, db.engine() == Engine::Postgres),
      mailer(std::move(m)),
      signingKey(loadSigningKey(kv)),
      jwt(signingKey),
      access(jwt, users, settings.tokenTtlSeconds) {}

void applyOwner(App& app, const std::string& loginEmail) {
  if (!app.settings.ownerEmail.empty() && app.settings.ownerEmail == loginEmail) app.users.grantOwner(loginEmail);
}

}  // namespace nodara::svc
