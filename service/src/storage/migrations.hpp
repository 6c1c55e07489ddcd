#pragma once
#include "storage/database.hpp"

namespace nodara::svc {

// Brings the schema to the newest version. Safe to run from several replicas at
// once: PostgreSQL serialises them with an advisory lock, SQLite with its write lock.
// Returns the schema version reached.
int migrate(Database& db);

}  // namespace nodara::svc
