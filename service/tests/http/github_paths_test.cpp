// The GitHub sign-in paths besides the happy one: which account a GitHub identity
// lands in, and callbacks that are replayed, cancelled, failed or point at a
// GitHub account that already belongs to someone else.
#include <regex>

#include "http/oauth_fixture.hpp"
#include "storage/database.hpp"

class GithubPathsTest : public OAuthTest {
protected:
  // The provider's nonce in an authorize address (the `state` it hands back).
  static std::string nonceOf(const std::string& authorize) {
    std::smatch m;
    std::regex state("[?&]state=([^&]+)");
    EXPECT_TRUE(std::regex_search(authorize, m, state)) << authorize;
    return m[1].str();
  }
  static ts::Reply callback(const std::string& query) { return ts::get(port(), "/api/auth/github/callback?" + query); }
  // Starts a browser sign-in for `pollState` and answers the provider's authorize address.
  static std::string startSignIn(const std::string& pollState) {
    auto r = ts::get(port(), "/api/auth/github?state=" + pollState);
    EXPECT_EQ(r.status, 302) << r.body;
    return r.header("location");
  }
  static ts::Reply poll(const std::string& pollState) { return ts::get(port(), "/api/auth/token?state=" + pollState); }
  static std::string subOf(const ts::Reply& r) { return claimsOf(r.json().value("token", "")).value("sub", ""); }
};

TEST_F(GithubPathsTest, AVerifiedLocalAccountIsJoinedByItsAddressAnUnverifiedOneIsNot) {
  // Verified on both sides: the same person, one account.
  auto verified = email("merge");
  auto local = signedUp(verified);
  auto gh = useGithubAccount(5001, "merger", "unused");
  gh.email = verified;
  github_->setAccount(gh);
  confirmOn(throughProvider(startSignIn("merge-state-0001")));
  auto merged = poll("merge-state-0001");
  ASSERT_EQ(merged.status, 200) << merged.body;
  EXPECT_EQ(subOf(merged), claimsOf(local)["sub"]);
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(local)).json()["githubLogin"], "merger");

  // Whoever registered an address without confirming it does not get the GitHub account.
  auto unverified = email("squat");
  ASSERT_EQ(registerAccount(unverified, "squatter-pass").status, 200);
  gh = useGithubAccount(5002, "victim", "unused");
  gh.email = unverified;
  github_->setAccount(gh);
  confirmOn(throughProvider(startSignIn("merge-state-0002")));
  auto separate = poll("merge-state-0002");
  ASSERT_EQ(separate.status, 200) << separate.body;
  EXPECT_EQ(claimsOf(separate.json()["token"])["provider"], "github");
  auto confirmed = ts::post(port(), "/api/auth/verify-email", {{"email", unverified}, {"code", service().lastCode(unverified)}});
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_NE(subOf(confirmed), subOf(separate));
  auto profile = ts::get(port(), "/api/user/profile", ts::bearer(confirmed.json()["token"])).json();
  EXPECT_TRUE(!profile.contains("githubLogin") || profile["githubLogin"].is_null()) << profile;
}

TEST_F(GithubPathsTest, AnOlderUnconfirmedAccountIsNotJoinedByItsAddress) {
  // Accounts made before registration waited for its code can still hold an address nobody
  // confirmed: such a row must not receive a GitHub identity that merely names the address.
  auto address = email("legacy");
  const std::string legacyId = "legacy-unconfirmed-account";
  {
    auto db = nodara::svc::openDatabase(service().database(), 1);
    db->query("INSERT INTO users (id, email, login_email, login_email_verified, created_at, updated_at) "
              "VALUES ($1, $2, $3, 0, 1, 1)",
              {legacyId, address, address});
  }
  auto gh = useGithubAccount(5003, "legacy-claimer", "unused");
  gh.email = address;
  github_->setAccount(gh);
  confirmOn(throughProvider(startSignIn("merge-state-0003")));
  auto signedIn = poll("merge-state-0003");
  ASSERT_EQ(signedIn.status, 200) << signedIn.body;
  EXPECT_NE(subOf(signedIn), legacyId);
  EXPECT_EQ(claimsOf(signedIn.json()["token"])["provider"], "github");
}

TEST_F(GithubPathsTest, AReplayedCallbackSignsNobodyInAgain) {
  useGithubAccount(5101, "replayer", "replayer");
  auto authorize = startSignIn("replay-state-0001");
  auto atProvider = ts::get(github_port(), authorize.substr(github_->url().size()));
  auto target = atProvider.header("location");
  auto query = target.substr(target.find('?') + 1);
  auto first = callback(query);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(confirmOn(first).status, 200);

  // Replayed while the sign-in waits for its poll, and again after the poll took the token.
  for (const char* when : {"before the poll", "after the poll"}) {
    auto replayed = callback(query);
    EXPECT_EQ(replayed.status, 400) << when;
    EXPECT_NE(replayed.body.find("no longer valid"), std::string::npos) << when << ": " << replayed.body;
    EXPECT_EQ(replayed.body.find("nodara://auth/callback"), std::string::npos) << when;
    EXPECT_EQ(confirmValueOf(replayed), "") << when;
    if (std::string(when) == "before the poll") {
      ASSERT_EQ(poll("replay-state-0001").status, 200);
    }
  }
  EXPECT_EQ(poll("replay-state-0001").status, 404);
}

TEST_F(GithubPathsTest, ACancelledOrFailedSignInCompletesNothing) {
  useGithubAccount(5201, "canceller", "canceller");
  struct Case {
    std::string label, query;  // query after the state
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cancelled at the provider", "error=access_denied&error_description=The+user+has+denied", 400,
       "GitHub sign-in was cancelled"},
      {"provider refused the code", "code=not-a-code-the-provider-issued", 502, "Sign-in failed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string pollState = "failing-state-000" + std::to_string(++n);
    const int exchanges = github_->tokenExchanges();
    auto r = callback("state=" + nonceOf(startSignIn(pollState)) + "&" + c.query);
    EXPECT_EQ(r.status, c.status) << c.label << ": " << r.body;
    EXPECT_NE(r.body.find(c.text), std::string::npos) << c.label << ": " << r.body;
    EXPECT_EQ(r.body.find("nodara://auth/callback"), std::string::npos) << c.label;
    EXPECT_EQ(poll(pollState).status, 404) << c.label;
    if (c.status == 400) {
      EXPECT_EQ(github_->tokenExchanges(), exchanges) << c.label << ": no code may be exchanged";
    }
  }
}

TEST_F(GithubPathsTest, LinkingAGithubAccountThatBelongsToAnotherUserIsRefused) {
  useGithubAccount(5301, "taken", "taken-gh");
  confirmOn(throughProvider(startSignIn("linked-state-0001")));
  auto holder = poll("linked-state-0001");
  ASSERT_EQ(holder.status, 200);

  auto other = signedUp(email("latecomer"));
  auto r = ts::get(port(), "/api/auth/link-github", ts::bearer(other));
  ASSERT_EQ(r.status, 200) << r.body;
  auto page = throughProvider(r.json()["url"].get<std::string>());
  EXPECT_EQ(page.status, 409) << page.body;
  EXPECT_NE(page.body.find("already linked to another Nodara account"), std::string::npos) << page.body;
  auto profile = ts::get(port(), "/api/user/profile", ts::bearer(other)).json();
  EXPECT_TRUE(!profile.contains("githubLogin") || profile["githubLogin"].is_null()) << profile;
  // The GitHub account still signs its first owner in.
  confirmOn(throughProvider(startSignIn("linked-state-0002")));
  EXPECT_EQ(subOf(poll("linked-state-0002")), subOf(holder));
}
