#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nodara::svc {

// Every setting is a flag "--name value" (or "--name=value") with an environment
// variable NODARA_NAME (upper case, "-" as "_") as the fallback.
struct Settings {
  std::string listenHost = "127.0.0.1";
  unsigned short listenPort = 8080;
  std::string database;  // sqlite:PATH or postgresql://...
  int databaseTimeoutSeconds = 10;  // connecting to PostgreSQL, and each answer, may take this long
  std::string mailOutbox;
  std::string smtpUrl;
  std::string mailFrom = "Nodara <no-reply@localhost>";
  bool smtpPlaintextLoopback = false;  // plain SMTP allowed, and only to a loopback server
  std::string publicUrl;  // defaults to http://HOST:PORT of the listener
  std::string healthToken;
  std::string ownerEmail;
  std::string githubClientId;
  std::string githubClientSecret;
  std::string githubOAuthUrl = "https://github.com";
  std::string githubApiUrl = "https://api.github.com";
  std::string githubScopes = "read:user user:email repo";
  // 32 raw bytes sealing users' GitHub access tokens at rest; empty: no token is kept.
  std::string githubTokenKey;
  std::string webRoot;
  std::vector<std::string> corsOrigins;
  std::vector<std::string> apiFallbacks;
  std::string appVersion = "1.0.3";
  std::string betaVersion;
  std::string whatsNewFile;
  std::uint64_t hashOpsLimit = 0;  // 0: libsodium's interactive limits
  std::uint64_t hashMemLimit = 0;
  int hashThreads = 0;  // 0: one fewer than the cores, at least one
  int workers = 4;
  int hashQueue = 64;     // hashing requests waiting for a thread before 503
  int workerQueue = 1024;  // requests waiting for a worker before 503
  std::vector<std::string> trustedProxies;  // peers whose X-Forwarded-For is believed
  std::int64_t tokenTtlSeconds = 30LL * 24 * 3600;
  std::int64_t codeTtlSeconds = 15 * 60;
  int streamKeepAliveSeconds = 15;
  int maxStreamsPerUser = 16;
  int connectionsPerClient = 256;  // open connections one client address may hold; beyond it 429
  int streamsPerClient = 128;      // open event streams one client address may hold; beyond it 429
  int purgeIntervalSeconds = 3600;    // how often expired rows are dropped
  int unverifiedTtlSeconds = 86400;   // unconfirmed accounts and sign-in states older than this go
  int mailsPerClientPerHour = 30;
  int loginsPerClientPer15Min = 60;

  std::string listenAddress() const;
};

struct SettingsParse {
  Settings settings;
  bool help = false;
  std::string error;  // non-empty when the command line is wrong
};

SettingsParse parseSettings(int argc, char** argv);
std::string settingsUsage();
std::string defaultDatabaseUrl();
// Whether an smtp:// URL names a server on this machine.
bool smtpOnLoopback(const std::string& url);

}  // namespace nodara::svc
