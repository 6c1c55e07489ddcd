/*
 * Chooses the engine from the URL's prefix and passes the rest on.
 */
#include "storage/engines.hpp"

namespace nodara::svc {

std::unique_ptr<Database> openDatabase(const std::string& url, std::size_t poolSize, int timeoutSeconds) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.rfind("//", 0) == 0) path = path.substr(2);  // accept sqlite:///abs/path too
    if (path.empty()) throw std::invalid_argument("database: sqlite: needs a file path");
    return openSqlite(path, poolSize);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return openPostgres(url, poolSize, timeoutSeconds);
  }
  throw std::invalid_argument("database: expected sqlite:PATH or postgresql://...");
}

}  // namespace nodara::svc
