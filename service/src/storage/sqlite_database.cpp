/*
 * Implements the SQLite engine. Each SqliteConnection opens the file itself, rewrites $N
 * placeholders to ?N, and caches prepared statements by their original text. It binds SqlValues by
 * position and returns every column as text, the same shape the PostgreSQL engine gives.
 * SqliteDatabase creates missing parent folders and opens one connection per pool slot.
 */
#include <sqlite3.h>

#include <filesystem>
#include <unordered_map>

#include "storage/database.hpp"
#include "storage/engines.hpp"

namespace nodara::svc {
namespace {

// "$12" -> "?12" outside quoted text, so one statement text serves both engines.
std::string toSqlitePlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  // While inside a literal, quote holds its opening character. A doubled quote, as in 'it''s',
  // closes and reopens the literal, so the text after it is still read correctly.
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char ch = sql[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
    } else if (ch == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      ch = '?';
    }
    out.push_back(ch);
  }
  return out;
}

class SqliteConnection final : public Connection {
public:
  explicit SqliteConnection(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open SQLite database " + path + ": " + msg);
    }
    // Waits up to ten seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 10000);
    // WAL lets readers continue during a write. foreign_keys is a per-connection setting, so it is
    // set on every open.
    execScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConnection() override {
    for (auto& [k, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  Result exec(std::string_view sql, const Params& params) override {
    sqlite3_stmt* st = prepare(sql);
    // A cached statement may hold state and bindings from its previous use, so both are cleared
    // before binding.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int idx = static_cast<int>(i + 1);
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
              return sqlite3_bind_null(st, idx);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              return sqlite3_bind_int64(st, idx, v);
            } else {
              // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on the
              // parameter's lifetime.
              return sqlite3_bind_text(st, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
          },
          params[i]);
      if (rc != SQLITE_OK) fail("bind");
    }
    Result result;
    const int ncol = sqlite3_column_count(st);
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        Row row;
        row.cols.reserve(static_cast<std::size_t>(ncol));
        for (int c = 0; c < ncol; ++c) {
          if (sqlite3_column_type(st, c) == SQLITE_NULL) {
            row.cols.emplace_back(std::nullopt);
          } else {
            // Numbers come back as text too, so 42 becomes "42", which Row::integer parses back.
            const auto* txt = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row.cols.emplace_back(std::string(txt, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
          }
        }
        result.rows.push_back(std::move(row));
      } else if (rc == SQLITE_DONE) {
        break;
      } else {
        sqlite3_reset(st);
        fail("step");
      }
    }
    result.affected = sqlite3_changes(db_);
    sqlite3_reset(st);
    return result;
  }

  void execScript(std::string_view sql) override {
    char* err = nullptr;
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw DbError("SQLite: " + msg);
    }
  }

  // IMMEDIATE takes the write lock up front, so two writers never deadlock on upgrade.
  void begin() override { exec("BEGIN IMMEDIATE", {}); }

private:
  sqlite3_stmt* prepare(std::string_view sql) {
    std::string key(sql);
    // Keyed by the original text, each distinct statement is prepared once and kept until the
    // connection closes.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string text = toSqlitePlaceholders(sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) {
      fail("prepare");
    }
    cache_.emplace(std::move(key), st);
    return st;
  }

  // The connection keeps the extended code of the last failure (also after a reset).
  [[noreturn]] void fail(const char* what) {
    DbError e(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
    int ext = sqlite3_extended_errcode(db_);
    e.uniqueViolation = ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY;
    throw e;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class SqliteDatabase final : public Database {
public:
  SqliteDatabase(std::string path, std::size_t pool) : Database(pool), path_(std::move(path)) {
    auto parent = std::filesystem::path(path_).parent_path();
    // Creating the folders lets the first open of "data/app.db" succeed when data/ does not exist
    // yet.
    if (!parent.empty()) std::filesystem::create_directories(parent);
  }
  Engine engine() const override { return Engine::Sqlite; }

protected:
  std::unique_ptr<Connection> open() override { return std::make_unique<SqliteConnection>(path_); }

private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, std::size_t poolSize) {
  return std::make_unique<SqliteDatabase>(path, poolSize);
}

}  // namespace nodara::svc
