#include "settings.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace nodara::svc {
namespace {

struct Option {
  const char* name;
  const char* help;
  std::function<void(Settings&, const std::string&)> apply;
};

std::vector<std::string> splitList(const std::string& v) {
  std::vector<std::string> out;
  std::stringstream ss(v);
  std::string item;
  while (std::getline(ss, item, ',')) {
    auto b = item.find_first_not_of(" \t");
    auto e = item.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
  }
  return out;
}

std::int64_t number(const std::string& name, const std::string& v, std::int64_t min) {
  std::size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &used);
  } catch (...) {
    used = 0;
  }
  if (used != v.size() || v.empty() || n < min) {
    throw std::invalid_argument("--" + name + ": expected a whole number of at least " + std::to_string(min));
  }
  return n;
}

// 64 hex digits, or the path of a file holding them (so the key need not appear in a
// process listing); answers the 32 bytes.
std::string tokenKey(const std::string& v) {
  auto hexBytes = [](std::string text) -> std::optional<std::string> {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    if (text.size() != 64) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      auto pair = text.substr(i, 2);
      if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
        return std::nullopt;
      }
      out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    return out;
  };
  if (auto key = hexBytes(v)) return *key;
  std::ifstream in(v);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto key = in ? hexBytes(text) : std::nullopt) return *key;
  throw std::invalid_argument("--github-token-key: expected 64 hex digits, or a readable file holding them");
}

void parseListen(Settings& s, const std::string& v) {
  auto colon = v.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen: expected HOST:PORT");
  std::string host = v.substr(0, colon);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto port = number("listen", v.substr(colon + 1), 0);
  if (port > 65535 || host.empty()) throw std::invalid_argument("--listen: expected HOST:PORT");
  s.listenHost = host;
  s.listenPort = static_cast<unsigned short>(port);
}

const std::vector<Option>& options() {
  static const std::vector<Option> list = {
      {"listen", "HOST:PORT to listen on (default 127.0.0.1:8080; port 0 picks a free one)", parseListen},
      {"database", "sqlite:PATH or postgresql://... (default: an SQLite file in the XDG data folder)",
       [](Settings& s, const std::string& v) { s.database = v; }},
      {"database-timeout", "seconds connecting to PostgreSQL, or waiting for one answer from it, may take (default 10)",
       [](Settings& s, const std::string& v) {
         s.databaseTimeoutSeconds = static_cast<int>(number("database-timeout", v, 1));
       }},
      {"mail-outbox", "write each mail as a file in DIR instead of sending it",
       [](Settings& s, const std::string& v) { s.mailOutbox = v; }},
      {"smtp", "send mail through this SMTP URL (smtp://user:pass@host:587 or smtps://...)",
       [](Settings& s, const std::string& v) { s.smtpUrl = v; }},
      {"smtp-plaintext-loopback", "yes: allow SMTP without TLS, to a server on this machine only (default no)",
       [](Settings& s, const std::string& v) {
         if (v != "yes" && v != "no") throw std::invalid_argument("--smtp-plaintext-loopback: expected yes or no");
         s.smtpPlaintextLoopback = v == "yes";
       }},
      {"mail-from", "sender address of mails", [](Settings& s, const std::string& v) { s.mailFrom = v; }},
      {"public-url", "the address clients reach this service at (OAuth callbacks, discovery)",
       [](Settings& s, const std::string& v) {
         s.publicUrl = v;
         while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
       }},
      {"health-token", "the identifier GET /api/health answers as verificationToken",
       [](Settings& s, const std::string& v) { s.healthToken = v; }},
      {"owner-email", "the account with this verified sign-in e-mail gets the global role owner",
       [](Settings& s, const std::string& v) { s.ownerEmail = v; }},
      {"github-client-id", "GitHub OAuth app client id", [](Settings& s, const std::string& v) { s.githubClientId = v; }},
      {"github-client-secret", "GitHub OAuth app client secret (prefer the environment variable)",
       [](Settings& s, const std::string& v) { s.githubClientSecret = v; }},
      {"github-oauth-url", "GitHub's OAuth base URL (default https://github.com)",
       [](Settings& s, const std::string& v) { s.githubOAuthUrl = v; }},
      {"github-api-url", "GitHub's API base URL (default https://api.github.com)",
       [](Settings& s, const std::string& v) { s.githubApiUrl = v; }},
      {"github-scopes", "scopes asked for at GitHub sign-in", [](Settings& s, const std::string& v) { s.githubScopes = v; }},
      {"github-token-key",
       "key sealing users' GitHub access tokens at rest: 64 hex digits or a file holding them (prefer the file or "
       "the environment variable); without it no GitHub token is kept and repository lists are unavailable",
       [](Settings& s, const std::string& v) { s.githubTokenKey = tokenKey(v); }},
      {"web-root", "serve the built interface from DIR (every non-API path falls back to index.html)",
       [](Settings& s, const std::string& v) { s.webRoot = v; }},
      {"cors-origins", "comma-separated web origins allowed to call the API (the desktop page is always allowed)",
       [](Settings& s, const std::string& v) { s.corsOrigins = splitList(v); }},
      {"api-fallbacks", "comma-separated fallback API base URLs for the discovery document",
       [](Settings& s, const std::string& v) { s.apiFallbacks = splitList(v); }},
      {"app-version", "latest stable version announced in /version.json",
       [](Settings& s, const std::string& v) { s.appVersion = v; }},
      {"beta-version", "latest beta version announced in /version.json",
       [](Settings& s, const std::string& v) { s.betaVersion = v; }},
      {"whatsnew-file", "release notes JSON served as /whatsnew.json",
       [](Settings& s, const std::string& v) { s.whatsNewFile = v; }},
      {"hash-opslimit", "argon2id operations limit (default: libsodium interactive)",
       [](Settings& s, const std::string& v) { s.hashOpsLimit = static_cast<std::uint64_t>(number("hash-opslimit", v, 1)); }},
      {"hash-memlimit", "argon2id memory limit in bytes (default: libsodium interactive)",
       [](Settings& s, const std::string& v) { s.hashMemLimit = static_cast<std::uint64_t>(number("hash-memlimit", v, 8192)); }},
      {"hash-threads", "threads hashing passwords (default: one fewer than the cores, at least one)",
       [](Settings& s, const std::string& v) { s.hashThreads = static_cast<int>(number("hash-threads", v, 1)); }},
      {"hash-queue", "password hashes that may wait for a thread; beyond it requests answer 503 (default 64)",
       [](Settings& s, const std::string& v) { s.hashQueue = static_cast<int>(number("hash-queue", v, 1)); }},
      {"worker-queue", "requests that may wait for a worker; beyond it requests answer 503 (default 1024)",
       [](Settings& s, const std::string& v) { s.workerQueue = static_cast<int>(number("worker-queue", v, 1)); }},
      {"purge-interval", "seconds between drops of expired rows (default 3600)",
       [](Settings& s, const std::string& v) { s.purgeIntervalSeconds = static_cast<int>(number("purge-interval", v, 1)); }},
      {"unverified-ttl", "seconds after which unconfirmed accounts and sign-in states are dropped (default 86400)",
       [](Settings& s, const std::string& v) { s.unverifiedTtlSeconds = static_cast<int>(number("unverified-ttl", v, 1)); }},
      {"trusted-proxy", "comma-separated addresses of reverse proxies whose X-Forwarded-For is believed",
       [](Settings& s, const std::string& v) { s.trustedProxies = splitList(v); }},
      {"workers", "threads for database work (default 4)",
       [](Settings& s, const std::string& v) { s.workers = static_cast<int>(number("workers", v, 1)); }},
      {"token-ttl", "session token lifetime in seconds (default 30 days)",
       [](Settings& s, const std::string& v) { s.tokenTtlSeconds = number("token-ttl", v, 60); }},
      {"code-ttl", "e-mail code lifetime in seconds (default 900)",
       [](Settings& s, const std::string& v) { s.codeTtlSeconds = number("code-ttl", v, 1); }},
      {"stream-keepalive", "seconds between keep-alive comments on event streams (default 15)",
       [](Settings& s, const std::string& v) {
         s.streamKeepAliveSeconds = static_cast<int>(number("stream-keepalive", v, 1));
       }},
      {"connections-per-client", "open connections one client address may hold; more are answered 429 (default 256)",
       [](Settings& s, const std::string& v) {
         s.connectionsPerClient = static_cast<int>(number("connections-per-client", v, 1));
       }},
      {"streams-per-client", "open event streams one client address may hold; more are answered 429 (default 128)",
       [](Settings& s, const std::string& v) {
         s.streamsPerClient = static_cast<int>(number("streams-per-client", v, 1));
       }},
      {"mails-per-client", "codes one client address may request per hour (default 30)",
       [](Settings& s, const std::string& v) { s.mailsPerClientPerHour = static_cast<int>(number("mails-per-client", v, 1)); }},
      {"logins-per-client", "sign-in attempts one client address may make per 15 minutes (default 60)",
       [](Settings& s, const std::string& v) {
         s.loginsPerClientPer15Min = static_cast<int>(number("logins-per-client", v, 1));
       }},
  };
  return list;
}

std::string envName(const std::string& flag) {
  std::string out = "NODARA_";
  for (char c : flag) out.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace

std::string Settings::listenAddress() const {
  bool v6 = listenHost.find(':') != std::string::npos;
  return (v6 ? "[" + listenHost + "]" : listenHost) + ":" + std::to_string(listenPort);
}

std::string defaultDatabaseUrl() {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on some literal assignments here.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string url("sqlite:");
  if (xdg && *xdg) {
    url.append(xdg);
  } else if (home && *home) {
    url.append(home).append("/.local/share");
  } else {
    url.push_back('.');
  }
  url.append("/nodara/service/nodara.db");
  return url;
}

std::string settingsUsage() {
  std::ostringstream out;
  out << "Usage: nodara-service [--name value]...\n\nEvery setting can also come from the environment "
         "variable shown.\n\n";
  for (const auto& o : options()) out << "  --" << o.name << "  (" << envName(o.name) << ")\n      " << o.help << "\n";
  return out.str();
}

bool smtpOnLoopback(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest.front() == '[') {
    host = rest.substr(1, rest.find(']') - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

SettingsParse parseSettings(int argc, char** argv) {
  SettingsParse r;
  std::map<std::string, std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    if (a.rfind("--", 0) != 0) {
      r.error = "unexpected argument: " + a;
      return r;
    }
    std::string name = a.substr(2), value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      r.error = "--" + name + " needs a value";
      return r;
    }
    given[name] = value;
  }
  for (const auto& [name, value] : given) {
    bool known = false;
    for (const auto& o : options()) known = known || name == o.name;
    if (!known) {
      r.error = "unknown setting --" + name;
      return r;
    }
  }
  try {
    for (const auto& o : options()) {
      if (auto it = given.find(o.name); it != given.end()) {
        o.apply(r.settings, it->second);
      } else if (const char* env = std::getenv(envName(o.name).c_str()); env && *env) {
        o.apply(r.settings, env);
      }
    }
  } catch (const std::exception& e) {
    r.error = e.what();
    return r;
  }
  if (r.settings.database.empty()) r.settings.database = defaultDatabaseUrl();
  if (!r.settings.mailOutbox.empty() && !r.settings.smtpUrl.empty()) {
    r.error = "--mail-outbox and --smtp exclude each other";
  }
  if (r.settings.smtpPlaintextLoopback && !smtpOnLoopback(r.settings.smtpUrl)) {
    r.error = "--smtp-plaintext-loopback: the --smtp server must be on this machine (127.0.0.1, ::1 or localhost)";
  }
  return r;
}

}  // namespace nodara::svc
