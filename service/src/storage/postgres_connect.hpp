#pragma once
// Connecting to PostgreSQL without ever waiting on it without end: connecting
// gives up after a timeout, TCP keep-alives notice a server that went away
// silently, and a statement's answer is awaited only until a deadline.
#include <libpq-fe.h>

#include <chrono>
#include <string>

namespace nodara::svc {

struct PgTimeouts {
  int connectSeconds = 10;
  std::chrono::milliseconds answer{10'000};
};

// A connection (check PQstatus), or null when out of memory. `applicationName`
// shows in pg_stat_activity. Settings written in `conninfo` win over these defaults.
PGconn* connectPostgres(const std::string& conninfo, int connectSeconds, const char* applicationName);

enum class PgWait { Ready, TimedOut, Failed };
// After PQsend*: waits until the whole answer arrived (PQisBusy false) or the deadline passed.
PgWait awaitAnswer(PGconn* conn, std::chrono::steady_clock::time_point deadline);

}  // namespace nodara::svc
