#include <regex>

#include "http/oauth_fixture.hpp"

TEST_F(OAuthTest, BrowserSignInHandsTheTokenOutOnceForItsState) {
  auto a = useGithubAccount(1001, "octo", "octo");
  const std::string state = "0b9c6a52-1f0e-4d8e-9d43-5d0c2a7e8f11";
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state + "&_t=1").status, 404);

  auto page = browserSignIn("/api/auth/github?state=" + state);
  ASSERT_EQ(page.status, 200) << page.body;
  std::smatch m;
  std::regex link("nodara://auth/callback\\?token=([A-Za-z0-9_.-]+)");
  ASSERT_TRUE(std::regex_search(page.body, m, link)) << page.body;
  EXPECT_EQ(page.header("cache-control"), "no-store");

  auto polled = ts::get(port(), "/api/auth/token?state=" + state + "&_t=2");
  ASSERT_EQ(polled.status, 200) << polled.body;
  auto claims = claimsOf(polled.json()["token"]);
  EXPECT_EQ(claims["provider"], "github");
  EXPECT_EQ(claims["name"], "Octo Cat");
  EXPECT_EQ(claims["email"], a.email);
  EXPECT_EQ(claims["sub"], claimsOf(m[1].str())["sub"]);
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state + "&_t=3").status, 404);

  // Signing in again finds the same account.
  const std::string state2 = "7f1d2c3b-0000-4000-8000-000000000002";
  browserSignIn("/api/auth/github?state=" + state2);
  auto again = ts::get(port(), "/api/auth/token?state=" + state2);
  EXPECT_EQ(claimsOf(again.json()["token"])["sub"], claims["sub"]);

  auto token = polled.json()["token"].get<std::string>();
  auto scope = ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json();
  EXPECT_EQ(scope["hasRepoScope"], true);
  // No password yet: unlinking would lock the user out.
  EXPECT_EQ(ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token)).status, 400);
}

TEST_F(OAuthTest, LinkingAddsGithubToAnEmailAccountAndUnlinkingRemovesIt) {
  auto mail = email("linker");
  auto token = signedUp(mail);
  EXPECT_EQ(ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json()["hasRepoScope"], false);
  useGithubAccount(2002, "linker", "linker-gh", "read:user");
  auto r = ts::get(port(), "/api/auth/link-github", ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto page = throughProvider(r.json()["url"].get<std::string>());
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("GitHub linked"), std::string::npos);
  auto scope = ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json();
  EXPECT_EQ(scope["hasRepoScope"], false);
  EXPECT_EQ(scope["apiCallSuccess"], true);
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).json()["githubLogin"], "linker");

  auto unlinked = ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token));
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  // Unlinking ends the sessions made before it; the answer carries a fresh one.
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).status, 401);
  token = unlinked.json().value("token", "");
  EXPECT_EQ(ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token)).status, 400);
}

TEST_F(OAuthTest, GithubAccountAddsEmailSignInWithLinkNative) {
  useGithubAccount(3003, "native", "native-gh");
  const std::string state = "11111111-2222-4333-8444-555555555555";
  browserSignIn("/api/auth/github?state=" + state);
  auto token = ts::get(port(), "/api/auth/token?state=" + state).json()["token"].get<std::string>();

  auto mail = email("native-login");
  auto r = ts::post(port(), "/api/auth/link-native", {{"email", mail}, {"password", "native-pass"}}, ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "native-pass"}}).status, 401);
  auto v = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", service().lastCode(mail)}});
  ASSERT_EQ(v.status, 200) << v.body;
  auto login = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "native-pass"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(claimsOf(login.json()["token"])["sub"], claimsOf(token)["sub"]);
}

TEST_F(OAuthTest, UnknownProvidersAndStaleCallbacksAreRefused) {
  EXPECT_EQ(ts::get(port(), "/api/auth/gitlab?state=abcdefgh-1").status, 404);
  EXPECT_EQ(ts::get(port(), "/api/auth/github?state=bad%20state").status, 400);
  auto r = ts::get(port(), "/api/auth/github/callback?code=fake-code-1&state=never-issued");
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("no longer valid"), std::string::npos);
}
