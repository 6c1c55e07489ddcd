#pragma once
// Small named values the service keeps in its database (signing key, announced releases).
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

class SettingsRepo {
public:
  explicit SettingsRepo(Database& db) : db_(db) {}
  std::optional<std::string> get(const std::string& key);
  void set(const std::string& key, const std::string& value);
  // Stores value unless the key exists; answers the stored value (first writer wins).
  std::string getOrInsert(const std::string& key, const std::string& value);

private:
  Database& db_;
};

}  // namespace nodara::svc
