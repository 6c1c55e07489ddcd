/*
 * Decides whether the main window may call a plug-in operation and builds the scopes that bound
 * those calls. granted lists each allowed plug-in with its operations. check_main_window refuses
 * anything not listed, then checks program names, open targets, fetch URLs and credential names,
 * returning the refusal text or nothing. main_window_scopes combines the program scopes, the open
 * pattern and the remote URL patterns with extra HTTP origins from the build, the environment and
 * the caller. It throws when an origin from the environment or the caller is not on loopback.
 */
#include "app/capability.h"

#include "app/settings.h"
#include "platform/program_scopes.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

namespace nodara::host {
namespace {

// Keys are views of string literals, so a lookup with a string_view plug-in name needs no copy.
const std::map<std::string_view, std::set<std::string_view>>& granted() {
  static const std::map<std::string_view, std::set<std::string_view>> table = {
      {"deep-link", {"get_current"}},
      {"dialog", {"message", "open"}},
      {"http", {"fetch", "send", "read_body", "cancel", "cancel_body", "user_request", "cancel_user_request"}},
      {"shell", {"execute", "spawn", "kill", "kill_tree", "write", "open"}},
      {"store",
       {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys", "values", "entries", "length",
        "reload", "save"}},
      {"credentials", {"get", "set", "delete"}},
  };
  return table;
}

// Gives nothing when args is not an object or the key is absent or not a string, so callers treat
// all three as a missing argument.
std::optional<std::string> string_arg(const nodara::Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_loopback_origin(const std::string& origin) {
  // The "/" is appended so a bare origin parses as a URL; only the host is compared, so any scheme
  // and port parse_http_url accepts pass.
  auto parsed = parse_http_url(origin + "/");
  return parsed && (parsed->host == "127.0.0.1" || parsed->host == "localhost" || parsed->host == "[::1]");
}

std::optional<std::string> check_program(const std::vector<std::string>& scope, const char* scope_name,
                                         std::string_view operation, const nodara::Json& args) {
  auto program = string_arg(args, "program");
  if (!program) return "not allowed: shell." + std::string(operation) + " needs a 'program' string";
  // This is an exact string match, so a path or a differently cased name for a listed program is
  // refused.
  if (std::find(scope.begin(), scope.end(), *program) == scope.end())
    return "not allowed: program '" + *program + "' is not in the " + scope_name + " scope";
  return std::nullopt;
}

}  // namespace

std::vector<std::string> split_origins(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    auto end = list.find(';');
    std::string item(list.substr(0, end));
    while (!item.empty() && (item.back() == '/' || item.back() == ' ')) item.pop_back();
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    if (!item.empty()) out.push_back(item);
    if (end == std::string_view::npos) break;
    // A trailing ';' leaves an empty view, which ends the loop.
    list.remove_prefix(end + 1);
  }
  return out;
}

Scopes main_window_scopes(const std::vector<std::string>& runtime_origins) {
  std::vector<std::string> patterns(settings::kRemoteUrlScope.begin(), settings::kRemoteUrlScope.end());
  std::vector<std::string> origins = split_origins(settings::kExtraHttpOrigins);
  // Build-time origins are taken as they are; only the environment and runtime_origins are limited
  // to loopback, and one bad entry throws for the whole list.
  if (const char* env = std::getenv("NODARA_EXTRA_HTTP_ORIGINS")) {
    for (auto& origin : split_origins(env)) {
      // Only local test services may be added at run time; other hosts need a build setting.
      if (!is_loopback_origin(origin))
        throw std::invalid_argument("NODARA_EXTRA_HTTP_ORIGINS may only name loopback origins, not '" + origin + "'");
      origins.push_back(origin);
    }
  }
  for (const auto& origin : runtime_origins) {
    if (!is_loopback_origin(origin))
      throw std::invalid_argument("run-time HTTP origins may only be loopback origins, not '" + origin + "'");
    origins.push_back(origin);
  }
  ProgramScopes programs = program_scopes();
  Scopes scopes{
      std::move(programs.execute),
      std::move(programs.spawn),
      std::regex(std::string(settings::kOpenPattern), std::regex::ECMAScript),
      UrlScope::parse(patterns, origins),
  };
  return scopes;
}

std::optional<std::string> check_main_window(const Scopes& scopes, std::string_view plugin,
                                             std::string_view operation, const nodara::Json& args) {
  const auto& table = granted();
  auto entry = table.find(plugin);
  // Unknown plug-ins and unlisted operations are refused before any argument is read.
  if (entry == table.end() || !entry->second.count(operation))
    return "not allowed: " + std::string(plugin) + "." + std::string(operation);

  if (plugin == "shell" && operation == "execute") return check_program(scopes.execute, "execute", operation, args);
  if (plugin == "shell" && operation == "spawn") return check_program(scopes.spawn, "spawn", operation, args);
  if (plugin == "shell" && operation == "open") {
    auto target = string_arg(args, "target");
    if (!target) return std::string("not allowed: shell.open needs a 'target' string");
    // regex_match requires the whole target to match the pattern, not just a part of it.
    if (!std::regex_match(*target, scopes.open_pattern))
      return "not allowed: '" + *target + "' does not match the open pattern";
  }
  if (plugin == "http" && operation == "fetch") {
    auto url = string_arg(args, "url");
    if (!url) return std::string("not allowed: http.fetch needs a 'url' string");
    if (!scopes.remote.allows(*url)) return "not allowed: url '" + *url + "' is outside the remote URL scope";
  }
  if (plugin == "http" && operation == "user_request") {
    // The user's own request from the API client: any http(s) address, nothing else.
    auto url = string_arg(args, "url");
    if (!url || !parse_http_url(*url)) return std::string("not allowed: http.user_request reaches only http and https URLs");
  }
  if (plugin == "credentials") {
    auto name = string_arg(args, "name");
    // A missing name and a name without the "nodara_" prefix get the same refusal.
    if (!name || !name->starts_with("nodara_"))
      return std::string("not allowed: credential names must start with \"nodara_\"");
  }
  // Listed operations with no branch above, such as the store and dialog ones or shell.kill and
  // shell.write, pass on the table check alone.
  return std::nullopt;
}

}  // namespace nodara::host
