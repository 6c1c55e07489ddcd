#include "storage/migrations.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace nodara::svc {
namespace {

struct Migration {
  int version;
  const char* sql;  // "{{serial_pk}}" is the engine's auto-increment primary key
};

// Append only: a released migration never changes.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, R"SQL(
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  avatar_url TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT 'local',
  global_role TEXT NOT NULL DEFAULT 'user',
  login_email TEXT UNIQUE,
  password_hash TEXT,
  login_email_verified INTEGER NOT NULL DEFAULT 0,
  github_id TEXT UNIQUE,
  github_login TEXT,
  github_scopes TEXT,
  headline TEXT NOT NULL DEFAULT '',
  readme_content TEXT,
  links_json TEXT NOT NULL DEFAULT '{}',
  is_beta_tester INTEGER NOT NULL DEFAULT 0,
  alias TEXT NOT NULL DEFAULT '',
  show_contacts_publicly INTEGER NOT NULL DEFAULT 0,
  is_suspended INTEGER NOT NULL DEFAULT 0,
  suspension_reason TEXT NOT NULL DEFAULT '',
  suspension_expires_at BIGINT,
  public_key TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL,
  user_id TEXT,
  code_hash TEXT NOT NULL,
  payload TEXT,
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  sent_at BIGINT NOT NULL,
  PRIMARY KEY (email, purpose)
);
CREATE TABLE stream_tickets (
  ticket_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE oauth_states (
  nonce TEXT PRIMARY KEY,
  poll_state TEXT,
  purpose TEXT NOT NULL,
  user_id TEXT,
  result_user_id TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX oauth_states_poll ON oauth_states (poll_state);
CREATE TABLE events (
  id {{serial_pk}},
  name TEXT NOT NULL,
  data TEXT NOT NULL,
  audience TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX events_audience ON events (audience, id);
)SQL"},
  };
  return list;
}

std::string forEngine(std::string sql, Engine engine) {
  const std::string token = "{{serial_pk}}";
  const std::string pk = engine == Engine::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
  for (auto pos = sql.find(token); pos != std::string::npos; pos = sql.find(token)) sql.replace(pos, token.size(), pk);
  return sql;
}

}  // namespace

int migrate(Database& db) {
  int reached = 0;
  db.transaction([&](Connection& c) {
    if (db.engine() == Engine::Postgres) c.exec("SELECT pg_advisory_xact_lock(7301946)");
    c.execScript("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto current = c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    reached = static_cast<int>(current.rows.at(0).integer(0));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const auto& m : migrations()) {
      if (m.version <= reached) continue;
      c.execScript(forEngine(m.sql, db.engine()));
      c.exec("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
             {std::int64_t{m.version}, std::int64_t{now}});
      reached = m.version;
    }
  });
  return reached;
}

}  // namespace nodara::svc
