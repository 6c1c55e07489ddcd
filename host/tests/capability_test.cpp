#include "app/bridge.h"
#include "app/capability.h"

#include <gtest/gtest.h>

namespace nodara::host {
namespace {

TEST(RemoteUrlScope, AllowsOnlyHttpsOnTheListedHosts) {
  const Scopes scopes = main_window_scopes();
  const std::pair<const char*, bool> cases[] = {
      {"https://nodara.dev/", true},
      {"https://api.nodara.dev/v1/users?x=1", true},
      {"https://eu.cdn.nodara.dev/a", true},
      {"https://NODARA.dev/", true},
      {"https://media.tenor.com/x.gif", true},
      {"https://giphy.com/", true},
      {"https://cdn.discordapp.com/a.png", true},
      {"https://media.discordapp.net/a.png", true},
      {"https://discordapp.com/", false},  // only subdomains of Discord's domains
      {"http://nodara.dev/", false},
      {"https://nodara.dev:8443/", false},
      {"https://nodara.dev.evil.com/", false},
      {"https://evilnodara.dev/", false},
      {"https://evil.com/?u=https://nodara.dev/", false},
      {"https://nodara.dev@evil.com/", false},
      {"ftp://nodara.dev/", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(scopes.remote.allows(url), allowed) << url;
}

TEST(RemoteUrlScope, ExtraOriginsFromTheEnvironmentMustBeLoopback) {
  setenv("NODARA_EXTRA_HTTP_ORIGINS", "http://127.0.0.1:8123", 1);
  const Scopes scopes = main_window_scopes();
  EXPECT_TRUE(scopes.remote.allows("http://127.0.0.1:8123/api/x"));
  EXPECT_FALSE(scopes.remote.allows("http://127.0.0.1:8124/api/x"));
  setenv("NODARA_EXTRA_HTTP_ORIGINS", "https://example.com", 1);
  EXPECT_THROW(main_window_scopes(), std::invalid_argument);
  unsetenv("NODARA_EXTRA_HTTP_ORIGINS");
}

TEST(MainWindowCapability, ChecksOperationsAndScopesBeforeAnythingRuns) {
  const Scopes scopes = main_window_scopes();
  struct Case {
    const char* plugin;
    const char* operation;
    Json args;
    bool allowed;
  };
  const Case cases[] = {
      {"shell", "execute", {{"program", "code"}}, true},
      {"shell", "spawn", {{"program", "code"}}, false},
      // Linux starts the tools directly; Windows' "cmd", "wsl" and "winget" are not there.
      {"shell", "spawn", {{"program", "npm"}, {"args", {"run", "dev"}}}, true},
      {"shell", "spawn", {{"program", "sh"}, {"args", {"-c", "make serve"}}}, true},
      {"shell", "spawn", {{"program", "ssh-keygen"}}, true},
      {"shell", "spawn", {{"program", "pkcon"}, {"args", {"update", "-y"}}}, true},
      {"shell", "execute", {{"program", "pkcon"}}, false},
      {"shell", "spawn", {{"program", "cmd"}}, false},
      {"shell", "spawn", {{"program", "wsl"}, {"args", {"-e", "ls"}}}, false},
      {"shell", "execute", {{"program", "winget"}}, false},
      {"shell", "execute", {{"program", "/usr/bin/git"}}, false},
      {"shell", "execute", {{"program", "python3"}}, false},
      {"shell", "execute", Json::object(), false},
      {"shell", "kill_tree", {{"pid", 1}}, true},
      {"shell", "open", {{"target", "https://nodara.dev/docs"}}, true},
      {"shell", "open", {{"target", "mailto:a@b.c"}}, true},
      {"shell", "open", {{"target", "file:///etc/passwd"}}, false},
      {"shell", "open", {{"target", "/usr/bin/xterm"}}, false},
      {"shell", "kill", {{"pid", 1}}, true},
      {"http", "fetch", {{"url", "https://api.nodara.dev/x"}}, true},
      {"http", "fetch", {{"url", "https://example.com/"}}, false},
      {"http", "send", {{"rid", 1}}, true},
      // The user's own API requests reach any http(s) address, and nothing else.
      {"http", "user_request", {{"url", "http://192.168.1.20:8080/api"}, {"requestId", "a"}}, true},
      {"http", "user_request", {{"url", "https://example.com/"}, {"requestId", "a"}}, true},
      {"http", "user_request", {{"url", "file:///etc/passwd"}, {"requestId", "a"}}, false},
      {"http", "user_request", {{"url", "gopher://example.com/"}, {"requestId", "a"}}, false},
      {"http", "user_request", {{"requestId", "a"}}, false},
      {"http", "cancel_user_request", {{"requestId", "a"}}, true},
      {"store", "set", {{"store", "a.json"}}, true},
      {"store", "bogus", {{"store", "a.json"}}, false},
      {"dialog", "message", {{"message", "hi"}}, true},
      {"dialog", "save", Json::object(), false},
      {"deep-link", "get_current", Json::object(), true},
      {"deep-link", "register", Json::object(), false},
      {"os", "platform", Json::object(), false},
      {"window", "set_title", Json::object(), false},
      {"credentials", "get", {{"name", "nodara_token"}}, true},
      {"credentials", "get", {{"name", "other"}}, false},
  };
  for (const auto& c : cases) {
    auto refusal = check_main_window(scopes, c.plugin, c.operation, c.args);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.plugin << "." << c.operation << " " << c.args.dump();
    if (refusal) {
      EXPECT_TRUE(refusal->starts_with("not allowed:")) << *refusal;
    }
  }
}

TEST(Bridge, OriginOfAPageUrl) {
  EXPECT_EQ(origin_of("nodara-app://localhost/index.html"), "nodara-app://localhost");
  EXPECT_EQ(origin_of("http://localhost:4200/settings?x#y"), "http://localhost:4200");
  EXPECT_EQ(origin_of("NODARA-APP://localhost"), "nodara-app://localhost");
  EXPECT_EQ(origin_of("about:blank"), "");
}

}  // namespace
}  // namespace nodara::host
