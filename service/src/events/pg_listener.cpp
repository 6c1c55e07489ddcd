/*
 * A background thread keeps one PostgreSQL connection listening on the events channel and hands
 * each notified event id to the hub. After each successful LISTEN it has the hub catch up on
 * events stored meanwhile. A failed or lost connection is closed and opened again until stop()
 * sets the flag; stop() then joins the thread, and the destructor calls stop().
 */
#include "events/pg_listener.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <iostream>

#include "storage/events_repo.hpp"
#include "storage/postgres_connect.hpp"

namespace nodara::svc {

PgListener::PgListener(std::string conninfo, Hub& hub, int connectSeconds)
    : conninfo_(std::move(conninfo)), hub_(hub), connectSeconds_(connectSeconds) {}

PgListener::~PgListener() { stop(); }

void PgListener::start() { thread_ = std::thread([this] { run(); }); }

void PgListener::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PgListener::run() {
  while (!stop_) {
    PGconn* conn = connectPostgres(conninfo_, connectSeconds_, kApplicationName);
    if (PQstatus(conn) != CONNECTION_OK) {
      std::cerr << "events: cannot listen for events: " << PQerrorMessage(conn);
      PQfinish(conn);
      // Waits about a second before trying again, in 100 ms steps so stop() is not held up.
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    PGresult* res = PQexec(conn, (std::string("LISTEN ") + EventsRepo::kChannel).c_str());
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    if (ok) {
      // Events stored while the channel was down (or, the first time, since the
      // service read the newest id at start) reach the streams now.
      try {
        // Catching up only after LISTEN succeeds leaves no gap: an event stored in between arrives
        // both ways, and the hub drops the second copy.
        hub_.catchUp();
      } catch (const std::exception& e) {
        std::cerr << "events: catching up failed: " << e.what() << std::endl;
      }
    }
    while (ok && !stop_) {
      pollfd pfd{PQsocket(conn), POLLIN, 0};
      // Waits at most 200 ms so the stop flag is checked often; a failed poll just tries again.
      int n = poll(&pfd, 1, 200);
      if (n < 0) continue;
      // PQconsumeInput fails when the connection broke; the outer loop then reconnects.
      if (n > 0 && !PQconsumeInput(conn)) {
        ok = false;
        break;
      }
      while (PGnotify* note = PQnotifies(conn)) {
        std::int64_t id = 0;
        try {
          // The payload is the event id as text; a payload that does not parse, or gives zero or
          // less, is skipped.
          id = std::stoll(note->extra);
        } catch (...) {
        }
        PQfreemem(note);
        if (id <= 0) continue;
        try {
          hub_.dispatchStored(id);
        } catch (const std::exception& e) {
          std::cerr << "events: delivering event " << id << " failed: " << e.what() << std::endl;
        }
      }
      // Also leaves the inner loop when the connection went bad without a read error.
      if (PQstatus(conn) != CONNECTION_OK) ok = false;
    }
    PQfinish(conn);
    if (!stop_) std::cerr << "events: notification channel lost; reconnecting" << std::endl;
  }
}

}  // namespace nodara::svc
