/*
 * Drives GitHub sign-in end to end through the fake provider from the OAuthTest fixture. A browser
 * sign-in starts at /api/auth/github with a poll state, passes the provider and stops on a
 * confirmation page; only after that page's confirm value is posted does /api/auth/token hand out
 * a token, once per state. Linking follows the same confirmation path but starts from a signed-in
 * account's link-github call. expectedCode recomputes the code the page shows, so the page can be
 * checked without the service's own code. StaleSignInTest starts its own service with a short
 * purge interval and reads the oauth_states table directly to see unfinished states vanish.
 */
#include <openssl/sha.h>

#include <regex>

#include "http/oauth_fixture.hpp"
#include "storage/database.hpp"

TEST_F(OAuthTest, BrowserSignInHandsTheTokenOutOnceForItsState) {
  auto a = useGithubAccount(1001, "octo", "octo");
  const std::string state = "0b9c6a52-1f0e-4d8e-9d43-5d0c2a7e8f11";
  // Before any sign-in the state is unknown, so the poll answers 404.
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state + "&_t=1").status, 404);

  // browserSignIn approves on the confirmation page; the page it answers carries the app link, and
  // the regex captures the token from it.
  auto page = browserSignIn("/api/auth/github?state=" + state);
  ASSERT_EQ(page.status, 200) << page.body;
  std::smatch m;
  std::regex link("nodara://auth/callback\\?token=([A-Za-z0-9_.-]+)");
  ASSERT_TRUE(std::regex_search(page.body, m, link)) << page.body;
  EXPECT_EQ(page.header("cache-control"), "no-store");

  // Polling once answers a token for the same user as the link's token; the third poll answers
  // 404, so the token is handed out only once.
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
  // The fake provider still signs in id 1001, so a second state must map to the same sub.
  browserSignIn("/api/auth/github?state=" + state2);
  auto again = ts::get(port(), "/api/auth/token?state=" + state2);
  EXPECT_EQ(claimsOf(again.json()["token"])["sub"], claims["sub"]);

  auto token = polled.json()["token"].get<std::string>();
  // useGithubAccount left scope unset here, so the fake provider's own default scope applies.
  auto scope = ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json();
  EXPECT_EQ(scope["hasRepoScope"], true);
  // No password yet: unlinking would lock the user out.
  EXPECT_EQ(ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token)).status, 400);
}

TEST_F(OAuthTest, LinkingAddsGithubToAnEmailAccountAndUnlinkingRemovesIt) {
  auto mail = email("linker");
  auto token = signedUp(mail);
  // An email-only account has no GitHub token yet, so it has no repo scope.
  EXPECT_EQ(ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json()["hasRepoScope"], false);
  // The scope given is read:user, so after linking hasRepoScope stays false while the API call
  // with the linked token still succeeds.
  useGithubAccount(2002, "linker", "linker-gh", "read:user");
  auto r = ts::get(port(), "/api/auth/link-github", ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  // link-github answers a JSON url instead of a redirect, so the test follows it to the provider
  // and then confirms.
  auto page = confirmOn(throughProvider(r.json()["url"].get<std::string>()));
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.json()["title"], "GitHub linked");
  auto scope = ts::get(port(), "/api/github/debug-token", ts::bearer(token)).json();
  EXPECT_EQ(scope["hasRepoScope"], false);
  EXPECT_EQ(scope["apiCallSuccess"], true);
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).json()["githubLogin"], "linker");

  auto unlinked = ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token));
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  // Unlinking ends the sessions made before it; the answer carries a fresh one.
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).status, 401);
  // value() falls back to an empty token if the field is missing, so the next call shows a
  // 401-free 400 only when the fresh token works.
  token = unlinked.json().value("token", "");
  EXPECT_EQ(ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(token)).status, 400);
}

TEST_F(OAuthTest, GithubAccountAddsEmailSignInWithLinkNative) {
  useGithubAccount(3003, "native", "native-gh");
  const std::string state = "11111111-2222-4333-8444-555555555555";
  browserSignIn("/api/auth/github?state=" + state);
  auto token = ts::get(port(), "/api/auth/token?state=" + state).json()["token"].get<std::string>();

  auto mail = email("native-login");
  // link-native answers 200 but sign-in with the new password stays 401 until the address is
  // verified with the mailed code.
  auto r = ts::post(port(), "/api/auth/link-native", {{"email", mail}, {"password", "native-pass"}}, ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "native-pass"}}).status, 401);
  auto v = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", service().lastCode(mail)}});
  ASSERT_EQ(v.status, 200) << v.body;
  auto login = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "native-pass"}});
  ASSERT_EQ(login.status, 200);
  // The verified native sign-in must give the same sub as the GitHub token, so both ways reach one
  // account.
  EXPECT_EQ(claimsOf(login.json()["token"])["sub"], claimsOf(token)["sub"]);
}

TEST_F(OAuthTest, UnknownProvidersAndStaleCallbacksAreRefused) {
  EXPECT_EQ(ts::get(port(), "/api/auth/gitlab?state=abcdefgh-1").status, 404);
  // A state with a space in it is refused outright, before any redirect.
  EXPECT_EQ(ts::get(port(), "/api/auth/github?state=bad%20state").status, 400);
  // A callback whose state the service never issued is refused and names the link as no longer
  // valid.
  auto r = ts::get(port(), "/api/auth/github/callback?code=fake-code-1&state=never-issued");
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("no longer valid"), std::string::npos);
}

namespace {
// The code both the confirmation page and the app show for a poll state, computed
// here independently of the service.
std::string expectedCode(const std::string& state) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(state.data()), state.size(), d);
  const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  // Each of the first eight digest bytes picks one of the alphabet's 32 characters by its value
  // mod 32, with a hyphen before the fifth, giving XXXX-XXXX. Example: byte 200 gives 200 % 32 =
  // 8, which is J; since 256 is a multiple of 32 every character is equally likely.
  for (int i = 0; i < 8; ++i) out += std::string(i == 4 ? "-" : "") + alphabet[d[i] % 32];
  return out;
}
}  // namespace

TEST_F(OAuthTest, AStateChosenByOneClientIsNotRedeemableWithoutTheBrowsersConfirmation) {
  // Someone picks the poll state and gets another person's browser to open the start address;
  // the provider answers at once for an app that person already allowed.
  useGithubAccount(4001, "victim", "victim");
  const std::string state = "a77ac4e8-3c1f-4f0e-9a51-attacker0001";
  auto start = ts::get(port(), "/api/auth/github?state=" + state);
  ASSERT_EQ(start.status, 302);
  auto page = throughProvider(start.header("location"));
  ASSERT_EQ(page.status, 200) << page.body;
  // The page names the GitHub login and shows the same code the app shows, so the person can see
  // whose sign-in this is.
  EXPECT_NE(page.body.find("Sign in to Nodara on this device?"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find(">" + expectedCode(state) + "<"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("victim"), std::string::npos) << "the page names the GitHub account";
  // No app link or token appears until the page is confirmed, and polling the state still answers
  // 404.
  EXPECT_EQ(page.body.find("nodara://auth/callback"), std::string::npos) << "no token before the confirmation";
  EXPECT_EQ(page.header("cache-control"), "no-store");
  EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
  EXPECT_NE(page.header("content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state).status, 404) << "redeemed before any confirmation";

  // A guessed confirmation value does nothing; the person cancels; the real value is then spent.
  auto guessed = ts::post(port(), "/api/auth/github/confirm", {{"confirm", std::string(64, 'a')}, {"approve", true}});
  EXPECT_EQ(guessed.status, 400) << guessed.body;
  // Cancelling succeeds without a link; the later approve with the same value is refused, so the
  // cancel spent it.
  auto cancelled = confirmOn(page, false);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["title"], "Sign-in cancelled");
  EXPECT_FALSE(cancelled.json().contains("link"));
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state).status, 404);
  auto late = confirmOn(page, true);
  EXPECT_EQ(late.status, 400) << late.body;
  EXPECT_EQ(errorOf(late), "This sign-in link is no longer valid. Please start again from Nodara.");
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state).status, 404);
}

TEST_F(OAuthTest, AConfirmedSignInIsHandedOutOnceAndItsConfirmationCannotBeReplayed) {
  useGithubAccount(4002, "confirmer", "confirmer");
  const std::string state = "c0ffee00-0000-4000-8000-confirmer001";
  auto start = ts::get(port(), "/api/auth/github?state=" + state);
  auto page = throughProvider(start.header("location"));
  auto confirmed = confirmOn(page);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(confirmed.json()["title"], "Signed in");
  EXPECT_EQ(confirmed.json()["link"].get<std::string>().rfind("nodara://auth/callback?token=", 0), 0u);
  // Posting the same confirm value again is refused; the token is still handed out by polling
  // exactly once.
  auto replay = confirmOn(page);
  EXPECT_EQ(replay.status, 400) << replay.body;
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state).status, 200);
  EXPECT_EQ(ts::get(port(), "/api/auth/token?state=" + state).status, 404);
}

TEST_F(OAuthTest, LinkingWaitsForTheConfirmationThatNamesTheReceivingAccount) {
  // Someone sends their own link address to another person: that person's GitHub
  // account would land in the sender's Nodara account.
  auto sender = email("link-sender");
  auto token = signedUp(sender);
  useGithubAccount(4003, "linkvictim", "linkvictim");
  auto r = ts::get(port(), "/api/auth/link-github", ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto page = throughProvider(r.json()["url"].get<std::string>());
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("Link this GitHub account to Nodara?"), std::string::npos) << page.body;
  // The link page names the Nodara account that would receive the GitHub login, plus the code
  // link-github answered.
  EXPECT_NE(page.body.find(sender), std::string::npos) << "the page names the account that would get it";
  EXPECT_NE(page.body.find(">" + r.json()["code"].get<std::string>() + "<"), std::string::npos);
  auto profile = ts::get(port(), "/api/user/profile", ts::bearer(token)).json();
  // githubLogin is either absent or null until the link is confirmed; a cancel keeps it that way.
  EXPECT_TRUE(!profile.contains("githubLogin") || profile["githubLogin"].is_null()) << "linked before the confirmation";

  ASSERT_EQ(confirmOn(page, false).status, 200);
  profile = ts::get(port(), "/api/user/profile", ts::bearer(token)).json();
  EXPECT_TRUE(!profile.contains("githubLogin") || profile["githubLogin"].is_null()) << "linked although cancelled";
}

class StaleSignInTest : public OAuthTest {
protected:
  // Its own service with no token key and a purge interval and unverified TTL of 1, so stale
  // states are removed within the test's wait.
  static void SetUpTestSuite() {
    github_ = std::make_unique<ts::FakeGithub>();
    startService({"--github-client-id", "test-client", "--github-client-secret", "test-secret", "--github-oauth-url",
                  github_->url(), "--github-api-url", github_->url(), "--purge-interval", "1", "--unverified-ttl", "1"});
  }
  static long long statesFor(const std::string& pollState) {
    // Reads the service's database directly, since no endpoint reports stored sign-in states.
    auto db = nodara::svc::openDatabase(service().database(), 1);
    return db->query("SELECT COUNT(*) FROM oauth_states WHERE poll_state = $1", {pollState}).rows[0].integer(0);
  }
};

TEST_F(StaleSignInTest, SignInStatesNobodyFinishedArePurged) {
  useGithubAccount(4101, "stale", "stale");
  // started only gets the redirect; held also passes the provider and waits on its confirmation
  // page. Both must be purged.
  const std::string started = "stale-state-started-01", held = "stale-state-held-0001";
  ASSERT_EQ(ts::get(port(), "/api/auth/github?state=" + started).status, 302);
  auto start = ts::get(port(), "/api/auth/github?state=" + held);
  ASSERT_EQ(throughProvider(start.header("location")).status, 200);  // waits for a confirmation that never comes
  bool purged = false;
  // 600 checks 50 ms apart give the purge up to 30 s.
  for (int i = 0; i < 600 && !purged; ++i) {
    purged = statesFor(started) == 0 && statesFor(held) == 0;
    if (!purged) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(purged) << "stale sign-in states were not purged within 30 s";
}
