/*
 * Offers two libpq helpers. connectPostgres opens a blocking connection with a connect timeout and
 * keep-alive defaults. awaitAnswer polls the socket after a statement is sent, until its whole
 * result has arrived or a deadline passes.
 */
#include "storage/postgres_connect.hpp"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace nodara::svc {

PGconn* connectPostgres(const std::string& conninfo, int connectSeconds, const char* applicationName) {
  // Clamped to at least one second, so 0 becomes "1".
  const std::string timeout = std::to_string(std::max(1, connectSeconds));
  // Our defaults come first: the expanded connection string after them overrides any it names.
  std::vector<const char*> keys = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                   "keepalives_count", "application_name", "dbname", nullptr};
  std::vector<const char*> values = {timeout.c_str(), "1", "10", "5", "3", applicationName, conninfo.c_str(), nullptr};
  // The final 1 asks libpq to expand the "dbname" value as a whole connection string or URL, and
  // what it names overrides the keys before it.
  return PQconnectdbParams(keys.data(), values.data(), 1);
}

PgWait awaitAnswer(PGconn* conn, std::chrono::steady_clock::time_point deadline) {
  // Whatever libpq could not send at once goes out first.
  for (;;) {
    int pending = PQflush(conn);
    if (pending < 0) return PgWait::Failed;
    // PQflush answers 0 once everything is sent, 1 while data remains, and -1 on error.
    if (pending == 0) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return PgWait::TimedOut;
    pollfd pfd{PQsocket(conn), POLLOUT | POLLIN, 0};
    // Input is also consumed while waiting to write, so a server that sends data meanwhile cannot
    // stall the flush.
    if (poll(&pfd, 1, static_cast<int>(left.count())) > 0 && (pfd.revents & POLLIN) && !PQconsumeInput(conn))
      return PgWait::Failed;
  }
  while (PQisBusy(conn)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return PgWait::TimedOut;
    pollfd pfd{PQsocket(conn), POLLIN, 0};
    // Each poll waits at most one second. A failed poll, such as one interrupted by a signal, is
    // simply retried until the deadline.
    int n = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0) continue;
    if (n > 0 && !PQconsumeInput(conn)) return PgWait::Failed;
  }
  return PgWait::Ready;
}

}  // namespace nodara::svc
