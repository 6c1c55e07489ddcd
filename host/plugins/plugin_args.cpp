/*
 * Reads typed values out of a plug-in's JSON arguments. find treats a missing key, a null value
 * and arguments that are not an object all as absent. Each typed reader then returns the value, or
 * returns its fallback when the key is absent, or throws ArgumentError through fail with a message
 * naming the plug-in and operation.
 */
#include "plugins/plugin.h"

namespace nodara::host {

const Json* PluginArgs::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

// Builds messages such as "invalid argument 'pid' for shell.kill: expected a whole number".
void PluginArgs::fail(const char* key, const char* expected) const {
  throw ArgumentError{"invalid argument '" + std::string(key) + "' for " + where_ + ": expected " + expected};
}

std::string PluginArgs::string(const char* key) const {
  const Json* v = find(key);
  if (!v || !v->is_string()) fail(key, "a string");
  return v->get<std::string>();
}

std::string PluginArgs::optional_string(const char* key, std::string fallback) const {
  const Json* v = find(key);
  if (!v) return fallback;
  if (!v->is_string()) fail(key, "a string");
  return v->get<std::string>();
}

bool PluginArgs::optional_bool(const char* key, bool fallback) const {
  const Json* v = find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) fail(key, "a boolean");
  return v->get<bool>();
}

long long PluginArgs::integer(const char* key) const {
  const Json* v = find(key);
  if (!v || !v->is_number_integer()) {
    // Page numbers arrive as doubles when whole; accept those too.
    if (v && v->is_number_float()) {
      double d = v->get<double>();
      // The round trip accepts whole doubles only. 3.0 comes back as 3, while 2.5 becomes 2 and no
      // longer compares equal, so it falls through to fail.
      if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
    }
    fail(key, "a whole number");
  }
  return v->get<long long>();
}

std::vector<std::string> PluginArgs::string_list(const char* key) const {
  const Json* v = find(key);
  // An absent or null list reads as empty. A value that is not an array, or an array with any
  // non-string item, throws.
  if (!v) return {};
  if (!v->is_array()) fail(key, "a list of strings");
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) fail(key, "a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace nodara::host
