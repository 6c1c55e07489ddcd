/*
 * Applies the numbered migration scripts in one transaction, each after its "{{serial_pk}}" token
 * is rewritten for the engine. Every applied version is recorded in schema_migrations, so a later
 * run only picks up newer files.
 */
#include "storage/migrations.hpp"

#include <chrono>
#include <stdexcept>
#include <string>

namespace nodara::svc {
namespace {

std::string forEngine(std::string sql, Engine engine) {
  const std::string token = "{{serial_pk}}";
  const std::string pk = engine == Engine::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
  // Every occurrence is replaced. The search starts from the beginning each time, which is sound
  // because the replacement text never contains the token.
  for (auto pos = sql.find(token); pos != std::string::npos; pos = sql.find(token)) sql.replace(pos, token.size(), pk);
  return sql;
}

}  // namespace

int migrate(Database& db) {
  int reached = 0;
  db.transaction([&](Connection& c) {
    // The lock is bound to the transaction and released at its commit or rollback.
    if (db.engine() == Engine::Postgres) c.exec("SELECT pg_advisory_xact_lock(7301946)");
    c.execScript("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto current = c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    reached = static_cast<int>(current.rows.at(0).integer(0));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    int previous = 0;
    for (const auto& m : migrationFiles()) {
      // A repeated adjacent version throws, which rolls back everything this run applied.
      if (m.version == previous) throw std::logic_error(std::string("two migrations share a number: ") + m.name);
      previous = m.version;
      // With 3 recorded and files 1 to 5, only 4 and 5 run.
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
