#pragma once
#include <vector>

#include "storage/database.hpp"

namespace nodara::svc {

// One file of service/migrations: "NNNN_what.sql", applied in number order. The
// same text serves both engines; "{{serial_pk}}" becomes the engine's
// auto-increment primary key. A released file never changes: add a new one.
struct MigrationFile {
  int version;
  const char* name;
  const char* sql;
};
const std::vector<MigrationFile>& migrationFiles();  // generated from the folder at build time

// Brings the schema to the newest version. Safe to run from several replicas at
// once: PostgreSQL serialises them with an advisory lock, SQLite with its write lock.
// Returns the schema version reached.
int migrate(Database& db);

}  // namespace nodara::svc
