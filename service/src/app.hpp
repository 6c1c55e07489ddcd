#pragma once
// Everything the handlers share: settings, storage, signing, mail, events.
#include <memory>
#include <optional>
#include <string>

#include "auth/code_rules.hpp"
#include "auth/jwt.hpp"
#include "auth/password.hpp"
#include "auth/rate_limit.hpp"
#include "events/hub.hpp"
#include "http/message.hpp"
#include "mail/mailer.hpp"
#include "settings.hpp"
#include "storage/auth_repo.hpp"
#include "storage/events_repo.hpp"
#include "storage/users_repo.hpp"

namespace nodara::svc {

struct App {
  App(Settings s, Database& database, std::unique_ptr<Mailer> m);

  Settings settings;
  Database& db;
  UsersRepo users;
  AuthRepo auth;
  SettingsRepo kv;
  EventsRepo events;
  std::string signingKey;  // generated on first start, kept in the database
  Jwt jwt;
  PasswordHasher hasher;
  CodeRules codes;
  RateLimiter limiter;
  std::unique_ptr<Mailer> mailer;
  Hub hub;
  std::string dummyHash;  // verified against when no account matches, so timing tells nothing
};

// The signed-in user of a request: a valid bearer token for an existing account, else 401.
User requireUser(App& app, const Request& req);
std::string issueToken(App& app, const User& user);
// Grants the configured owner role when this is the owner's account (both addresses normalised).
void applyOwner(App& app, const std::string& loginEmail);

// Trimmed and lower-cased; throws a field error when it is not an address.
std::string normaliseEmail(const std::string& raw, const std::string& field);
void checkNewPassword(const std::string& password, const std::string& field);

}  // namespace nodara::svc
