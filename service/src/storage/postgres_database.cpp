/*
 * Implements the PostgreSQL engine. PgConnection sends each statement with PQsendQueryParams and
 * waits through awaitAnswer, bounded by timeouts_.answer. It copies the result into text Rows and
 * turns error results into DbError. A wait that fails or times out sets broken_, so every later
 * exec throws. withConnection's "SELECT 1" check then fails and the pool drops the connection.
 * PgDatabase opens one PgConnection per pool slot with the stored conninfo and timeouts.
 */
#include <libpq-fe.h>

#include "storage/database.hpp"
#include "storage/engines.hpp"
#include "storage/postgres_connect.hpp"

namespace nodara::svc {
namespace {

class PgConnection final : public Connection {
public:
  PgConnection(const std::string& conninfo, PgTimeouts timeouts)
      : conn_(connectPostgres(conninfo, timeouts.connectSeconds, "nodara-service")), timeouts_(timeouts) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // The message never contains the password; the connection string is not echoed.
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      // The destructor does not run when the constructor throws, so the failed handle is freed
      // here.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to PostgreSQL: " + msg);
    }
    // The empty processor discards server notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  Result exec(std::string_view sql, const Params& params) override {
    std::vector<std::string> storage;
    // The reserve keeps push_back from reallocating, which would leave earlier c_str pointers in
    // values dangling.
    storage.reserve(params.size());
    // Every value goes as text. An entry left null (a nullptr_t parameter) is sent as SQL NULL.
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      } else if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        storage.push_back(std::to_string(*n));
        values[i] = storage.back().c_str();
      }
    }
    std::string text(sql);
    if (broken_) throw DbError("PostgreSQL: the connection was given up");
    // Null types let the server infer each parameter's type; the final 0 asks for text results.
    if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      throw DbError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    }
    return collect(nextAnswer());
  }

  void execScript(std::string_view sql) override {
    std::string text(sql);
    // execScript goes through blocking PQexec with no answer deadline and accepts several
    // statements.
    collect(PQexec(conn_, text.c_str()));
  }

  void begin() override { exec("BEGIN", {}); }

private:
  // The statement's result, waited for no longer than the timeout: a server that
  // stopped answering must not hold this thread (and its client) for ever.
  PGresult* nextAnswer() {
    auto wait = awaitAnswer(conn_, std::chrono::steady_clock::now() + timeouts_.answer);
    if (wait != PgWait::Ready) {
      broken_ = true;  // a statement is still in flight: this connection cannot be reused
      throw DbError(wait == PgWait::TimedOut ? "PostgreSQL did not answer in time"
                                             : std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    }
    PGresult* first = PQgetResult(conn_);
    // One statement, one result; whatever follows is drained so the connection is ready again.
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (!first) throw DbError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    return first;
  }

  Result collect(PGresult* res) {
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      DbError e(std::string("PostgreSQL: ") + PQresultErrorMessage(res));
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      // The SQLSTATE checked here lets callers tell this failure apart from others through
      // uniqueViolation.
      e.uniqueViolation = state && std::string_view(state) == "23505";
      PQclear(res);
      throw e;
    }
    Result r;
    int nrows = PQntuples(res), ncols = PQnfields(res);
    r.rows.reserve(static_cast<std::size_t>(nrows));
    for (int i = 0; i < nrows; ++i) {
      Row row;
      row.cols.reserve(static_cast<std::size_t>(ncols));
      for (int c = 0; c < ncols; ++c) {
        if (PQgetisnull(res, i, c)) {
          row.cols.emplace_back(std::nullopt);
        } else {
          row.cols.emplace_back(std::string(PQgetvalue(res, i, c), static_cast<std::size_t>(PQgetlength(res, i, c))));
        }
      }
      r.rows.push_back(std::move(row));
    }
    const char* tuples = PQcmdTuples(res);
    // PQcmdTuples is empty for commands without a row count, giving 0; "UPDATE 3" gives 3.
    r.affected = (tuples && *tuples) ? std::stoll(tuples) : 0;
    PQclear(res);
    return r;
  }

  PGconn* conn_;
  PgTimeouts timeouts_;
  bool broken_ = false;
};

class PgDatabase final : public Database {
public:
  PgDatabase(std::string conninfo, std::size_t pool, PgTimeouts timeouts)
      : Database(pool), conninfo_(std::move(conninfo)), timeouts_(timeouts) {}
  Engine engine() const override { return Engine::Postgres; }

protected:
  std::unique_ptr<Connection> open() override { return std::make_unique<PgConnection>(conninfo_, timeouts_); }

private:
  std::string conninfo_;
  PgTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& conninfo, std::size_t poolSize, int timeoutSeconds) {
  PgTimeouts t;
  t.connectSeconds = timeoutSeconds;
  // One number bounds both waits, so 10 gives a 10-second connect timeout and a 10000 ms answer
  // deadline.
  t.answer = std::chrono::seconds(timeoutSeconds);
  return std::make_unique<PgDatabase>(conninfo, poolSize, t);
}

}  // namespace nodara::svc
