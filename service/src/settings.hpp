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
  std::string mailOutbox;
  std::string smtpUrl;
  std::string mailFrom = "Nodara <no-reply@localhost>";
  std::string publicUrl;  // defaults to http://HOST:PORT of the listener
  std::string healthToken;
  std::string ownerEmail;
  std::string githubClientId;
  std::string githubClientSecret;
  std::string githubOAuthUrl = "https://github.com";
  std::string githubApiUrl = "https://api.github.com";
  std::string githubScopes = "read:user user:email repo";
  std::string webRoot;
  std::vector<std::string> corsOrigins;
  std::vector<std::string> apiFallbacks;
  std::string appVersion = "1.0.3";
  std::string betaVersion;
  std::string whatsNewFile;
  std::uint64_t hashOpsLimit = 0;  // 0: libsodium's interactive limits
  std::uint64_t hashMemLimit = 0;
  int hashThreads = 2;
  int workers = 4;
  std::int64_t tokenTtlSeconds = 30LL * 24 * 3600;
  std::int64_t codeTtlSeconds = 15 * 60;
  int streamKeepAliveSeconds = 15;
  int maxStreamsPerUser = 16;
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

}  // namespace nodara::svc
