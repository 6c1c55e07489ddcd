#pragma once
// The infrastructure every endpoint group shares: settings, the database with
// the accounts and events stored in it, the event hub, mail, per-client limits
// and the session gate. Each group owns everything else it needs.
#include <memory>
#include <string>

#include "access/access_gate.hpp"
#include "access/jwt.hpp"
#include "access/rate_limit.hpp"
#include "events/hub.hpp"
#include "mail/mailer.hpp"
#include "settings.hpp"
#include "storage/events_repo.hpp"
#include "storage/settings_repo.hpp"
#include "storage/users_repo.hpp"

namespace nodara::svc {

struct App {
  App(Settings s, Database& database, std::unique_ptr<Mailer> m);

  Settings settings;
  Database& db;
  SettingsRepo kv;
  UsersRepo users;  // the accounts every group refers to
  EventsRepo events;
  Hub hub;
  std::unique_ptr<Mailer> mailer;
  RateLimiter limiter;     // per-client limits, shared by all groups
  std::string signingKey;  // generated on first start, kept in the database
  Jwt jwt;
  AccessGate access;
};

// Grants the configured owner role when this is the owner's account (both addresses normalised).
void applyOwner(App& app, const std::string& loginEmail);

}  // namespace nodara::svc
