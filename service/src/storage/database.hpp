#pragma once
// One small SQL interface with two engines. Statements are written once with
// PostgreSQL-style placeholders ($1, $2, ...); the SQLite engine rewrites them.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nodara::svc {

enum class Engine { Sqlite, Postgres };

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using Params = std::vector<SqlValue>;

// An absent value binds as SQL NULL.
inline SqlValue nullable(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }
inline SqlValue nullable(const std::optional<bool>& v) { return v ? SqlValue(std::int64_t{*v}) : SqlValue(nullptr); }

struct Row {
  std::vector<std::optional<std::string>> cols;
  const std::optional<std::string>& operator[](std::size_t i) const { return cols.at(i); }
  std::string text(std::size_t i) const { return cols.at(i).value_or(""); }
  std::int64_t integer(std::size_t i) const;
  bool boolean(std::size_t i) const { return integer(i) != 0; }
  bool isNull(std::size_t i) const { return !cols.at(i).has_value(); }
};

struct Result {
  std::vector<Row> rows;
  std::int64_t affected = 0;
  bool empty() const { return rows.empty(); }
};

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
  bool uniqueViolation = false;
};

// One open connection; used by one thread at a time.
class Connection {
public:
  virtual ~Connection() = default;
  virtual Result exec(std::string_view sql, const Params& params = {}) = 0;
  // Runs several statements without parameters (schema migrations).
  virtual void execScript(std::string_view sql) = 0;
  virtual void begin() = 0;
  void commit() { exec("COMMIT"); }
  void rollback() { exec("ROLLBACK"); }
};

// A bounded pool of connections to one database.
class Database {
public:
  explicit Database(std::size_t poolSize) : poolSize_(poolSize) {}
  virtual ~Database() = default;
  virtual Engine engine() const = 0;

  Result query(std::string_view sql, const Params& params = {});
  // Runs fn(Connection&) inside one transaction; rolls back when it throws.
  void transaction(const std::function<void(Connection&)>& fn);
  void withConnection(const std::function<void(Connection&)>& fn);
  // Whether the database answers a small statement now. Runs on a connection of
  // its own, so a pool busy with slow work cannot make a live database look dead.
  bool answers();

protected:
  virtual std::unique_ptr<Connection> open() = 0;
  // Reads a table, not only an expression: SQLite answers those without its file.
  virtual std::string_view probeStatement() const { return "SELECT MAX(version) FROM schema_migrations"; }

private:
  struct Lease;
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);

  std::size_t poolSize_;
  std::size_t opened_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::mutex probeMu_;
  std::unique_ptr<Connection> probe_;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://...". Throws on anything else.
// timeoutSeconds bounds connecting to a server and waiting for its answers.
std::unique_ptr<Database> openDatabase(const std::string& url, std::size_t poolSize, int timeoutSeconds = 10);

}  // namespace nodara::svc
