/*
 * Reads and writes rows of the settings key-value table, one statement each.
 */
#include "storage/settings_repo.hpp"

namespace nodara::svc {

std::optional<std::string> SettingsRepo::get(const std::string& key) {
  auto r = db_.query("SELECT value FROM settings WHERE key = $1", {key});
  if (r.empty()) return std::nullopt;
  return r.rows[0].text(0);
}

void SettingsRepo::set(const std::string& key, const std::string& value) {
  // This is an upsert: a new key is inserted, and an existing key has its value replaced.
  db_.query("INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            {key, value});
}

std::string SettingsRepo::getOrInsert(const std::string& key, const std::string& value) {
  db_.query("INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING", {key, value});
  // If the key exists, the insert does nothing. The re-read then answers whichever value is
  // stored, and value_or applies only if no row is found.
  return get(key).value_or(value);
}

}  // namespace nodara::svc
