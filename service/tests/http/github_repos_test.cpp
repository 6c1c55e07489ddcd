// A user's GitHub repositories, listed with the access token kept (sealed) from
// their last GitHub sign-in or link; what happens to that token when GitHub
// refuses it, at unlink, and on a service without a token key.
#include <cstdlib>
#include <fstream>
#include <optional>

#include "github/github_tokens.hpp"
#include "http/oauth_fixture.hpp"
#include "storage/database.hpp"

using nodara::svc::GithubTokens;

class GithubReposTest : public OAuthTest {
protected:
  // Each pair of hex digits becomes one byte, so a 64-digit key yields 32 bytes; "7f" becomes the
  // byte 0x7f. std::stoi throws on a pair that is not hex, and an odd-length string leaves a final
  // one-digit piece that is parsed on its own.
  static std::string keyBytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  }

  // GitHub's repository objects for an account: `n` of them, every other one without a description.
  static std::vector<json> reposOf(const std::string& login, int n) {
    // For i = 0 the repository has a description and is private (0 % 3 == 0); for i = 1 the
    // description is null and it is public. Ids count up from 900000, so every repository in the
    // list has its own id.
    std::vector<json> out;
    for (int i = 0; i < n; ++i) {
      out.push_back({{"id", 900000 + i},
                     {"name", "repo-" + std::to_string(i)},
                     {"full_name", login + "/repo-" + std::to_string(i)},
                     {"clone_url", "https://github.com/" + login + "/repo-" + std::to_string(i) + ".git"},
                     {"description", i % 2 ? json(nullptr) : json("Repository " + std::to_string(i))},
                     {"private", i % 3 == 0}});
    }
    return out;
  }

  // A browser sign-in with GitHub on the service at `svcPort`, confirmed; answers the session token.
  static std::string githubSignIn(unsigned short svcPort, const std::string& pollState) {
    // The service answers with a redirect to the fake provider's authorize address, which carries
    // the nonce.
    auto start = ts::get(svcPort, "/api/auth/github?state=" + pollState);
    EXPECT_EQ(start.status, 302) << start.body;
    // The provider's base URL is cut off to leave the path and query for the fake provider. The
    // fake then redirects back to the service's callback with a code.
    auto atProvider = ts::get(github_port(), start.header("location").substr(github_->url().size()));
    auto callback = atProvider.header("location");
    auto page = ts::get(svcPort, callback.substr(("http://127.0.0.1:" + std::to_string(svcPort)).size()));
    // The callback page carries a confirm value; approving it completes the sign-in that the poll
    // below then collects.
    auto confirmed =
        ts::post(svcPort, "/api/auth/github/confirm", {{"confirm", confirmValueOf(page)}, {"approve", true}});
    EXPECT_EQ(confirmed.status, 200) << confirmed.body;
    auto polled = ts::get(svcPort, "/api/auth/token?state=" + pollState);
    EXPECT_EQ(polled.status, 200) << polled.body;
    // Answers "" when the poll body has no token, so a failed sign-in shows up as failed
    // expectations rather than a throw here.
    return polled.json().value("token", "");
  }

  static std::string userIdOf(const std::string& token) { return claimsOf(token).value("sub", ""); }

  // The stored (sealed) value of a user's GitHub token; "" when none is kept.
  static std::string sealedRow(const std::string& database, const std::string& userId) {
    auto db = nodara::svc::openDatabase(database, 1);
    auto r = db->query("SELECT sealed FROM github_tokens WHERE user_id = $1", {userId});
    // No row yields "", so the tests can check that a token was dropped by comparing with the
    // empty string.
    return r.empty() ? "" : r.rows[0].text(0);
  }
  static std::optional<std::string> openedWith(const std::string& database, const std::string& keyHex,
                                               const std::string& userId) {
    auto db = nodara::svc::openDatabase(database, 1);
    // Reads the row through the same sealing code the service uses. The test below relies on read
    // answering std::nullopt when the given key does not open the row.
    return GithubTokens(*db, keyBytes(keyHex)).read(userId);
  }

  static ts::Reply repos(unsigned short svcPort, const std::string& token) {
    return ts::get(svcPort, "/api/github/repos", ts::bearer(token));
  }
  static json debugToken(unsigned short svcPort, const std::string& token) {
    return ts::get(svcPort, "/api/github/debug-token", ts::bearer(token)).json();
  }
  static std::string lastApiAuthorization() {
    // Every Authorization header the fake GitHub API received, oldest first; the last one shows
    // which token the service sent most recently.
    auto seen = github_->apiAuthorizations();
    return seen.empty() ? "" : seen.back();
  }
};

TEST_F(GithubReposTest, RepositoriesComeFromGithubWithTheTokenOfTheLastSignInKeptSealed) {
  useGithubAccount(7001, "lister", "lister");
  github_->setRepos(7001, reposOf("lister", 150));  // two pages at GitHub
  auto session = githubSignIn(port(), "repos-state-0001");
  const auto first = github_->lastIssuedToken();
  const auto user = userIdOf(session);

  auto listed = repos(port(), session);
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto list = listed.json();
  // All 150 must arrive, so the service has to join GitHub's pages into one list.
  ASSERT_EQ(list.size(), 150u);
  // GitHub's clone_url, full_name and private become repoUrl, fullName and isPrivate. repo-0 is
  // private because 0 % 3 == 0.
  EXPECT_EQ(list[0], json({{"repoUrl", "https://github.com/lister/repo-0.git"},
                           {"name", "repo-0"},
                           {"description", "Repository 0"},
                           {"fullName", "lister/repo-0"},
                           {"isPrivate", true}}));
  EXPECT_EQ(list[149]["name"], "repo-149");
  // Repository 1 is one of the odd-numbered ones that reposOf gives a null description.
  EXPECT_EQ(list[1]["description"], "") << "GitHub's null description";
  EXPECT_EQ(lastApiAuthorization(), "Bearer " + first);

  // At rest the token is sealed with the configured key, never in the clear.
  auto sealed = sealedRow(service().database(), user);
  ASSERT_FALSE(sealed.empty());
  // The stored value must neither equal the token nor contain it anywhere as a substring.
  EXPECT_NE(sealed, first);
  EXPECT_EQ(sealed.find(first), std::string::npos);
  EXPECT_EQ(openedWith(service().database(), kTokenKeyHex, user), first);
  // A well-formed 64-digit key other than the configured one must not open the row.
  EXPECT_EQ(openedWith(service().database(), std::string(64, '7'), user), std::nullopt);

  // A second sign-in replaces the kept token.
  session = githubSignIn(port(), "repos-state-0002");
  const auto second = github_->lastIssuedToken();
  ASSERT_NE(second, first);
  ASSERT_EQ(repos(port(), session).status, 200);
  EXPECT_EQ(lastApiAuthorization(), "Bearer " + second);
  EXPECT_EQ(openedWith(service().database(), kTokenKeyHex, user), second);

  auto check = debugToken(port(), session);
  EXPECT_EQ(check["apiCallSuccess"], true);
  // The token sent must be the second one, so the check reached GitHub with the kept token instead
  // of answering from stored state.
  EXPECT_EQ(lastApiAuthorization(), "Bearer " + second) << "debug-token asks GitHub itself";
  // Neither issued token may appear anywhere in the service's log.
  auto log = service().log();
  EXPECT_EQ(log.find(first), std::string::npos);
  EXPECT_EQ(log.find(second), std::string::npos);
}

TEST_F(GithubReposTest, ATokenGithubNoLongerAcceptsIsDroppedAndTheAccountNoLongerCountsAsAnswering) {
  useGithubAccount(7002, "revoked", "revoked");
  github_->setRepos(7002, reposOf("revoked", 3));
  auto session = githubSignIn(port(), "revoke-state-0001");
  const auto user = userIdOf(session);
  ASSERT_EQ(debugToken(port(), session)["apiCallSuccess"], true);

  // The person revokes the app at GitHub: the account is still linked, with the repo scope.
  github_->revokeTokensOf(7002);
  auto check = debugToken(port(), session);
  // The link and its scope are still recorded; only the call to GitHub fails.
  EXPECT_EQ(check["hasRepoScope"], true);
  EXPECT_EQ(check["apiCallSuccess"], false);
  // The refusal found by debug-token alone deletes the stored row.
  EXPECT_EQ(sealedRow(service().database(), user), "") << "a refused token is dropped";

  auto listed = repos(port(), session);
  EXPECT_EQ(listed.status, 409) << listed.body;
  // With the row already gone, listing reports the plain reconnect message. The longer message at
  // the end of this test appears when the refusal happens during the listing itself.
  EXPECT_EQ(errorOf(listed), "Reconnect GitHub in Settings to list your repositories.");

  // Signing in again keeps the new token and lists again.
  session = githubSignIn(port(), "revoke-state-0002");
  ASSERT_EQ(repos(port(), session).status, 200);
  EXPECT_EQ(debugToken(port(), session)["apiCallSuccess"], true);

  // Refused while listing: the same.
  github_->revokeTokensOf(7002);
  listed = repos(port(), session);
  EXPECT_EQ(listed.status, 409) << listed.body;
  EXPECT_EQ(errorOf(listed),
            "GitHub no longer accepts Nodara's access to your account. Reconnect GitHub in Settings to list your "
            "repositories.");
  // A refusal found while listing also deletes the row.
  EXPECT_EQ(sealedRow(service().database(), user), "");
}

TEST_F(GithubReposTest, LinkingKeepsTheTokenAndUnlinkingDeletesIt) {
  auto session = signedUp(email("repo-linker"));
  const auto user = userIdOf(session);
  auto unlinkedYet = repos(port(), session);
  // An account that never linked GitHub gets its own 409 message, different from the two reconnect
  // messages.
  EXPECT_EQ(unlinkedYet.status, 409) << unlinkedYet.body;
  EXPECT_EQ(errorOf(unlinkedYet), "No GitHub account is linked. Connect GitHub in Settings to list your repositories.");
  EXPECT_EQ(debugToken(port(), session)["apiCallSuccess"], false);

  useGithubAccount(7003, "repo-linker", "repo-linker-gh");
  github_->setRepos(7003, reposOf("repo-linker", 2));
  auto link = ts::get(port(), "/api/auth/link-github", ts::bearer(session));
  ASSERT_EQ(link.status, 200) << link.body;
  // Linking uses the same provider round trip as sign-in, and it too stores the issued token
  // sealed.
  ASSERT_EQ(confirmOn(throughProvider(link.json()["url"].get<std::string>())).status, 200);
  EXPECT_EQ(openedWith(service().database(), kTokenKeyHex, user), github_->lastIssuedToken());
  auto listed = repos(port(), session);
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(listed.json().size(), 2u);

  auto unlinked = ts::post(port(), "/api/auth/unlink-github", json::object(), ts::bearer(session));
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  EXPECT_EQ(sealedRow(service().database(), user), "");
  // Unlinking answers a new session token, and the following requests use it.
  session = unlinked.json().value("token", "");
  EXPECT_EQ(repos(port(), session).status, 409);
  // Without any bearer the endpoint answers 401 rather than 409.
  EXPECT_EQ(ts::get(port(), "/api/github/repos").status, 401);
}

TEST_F(GithubReposTest, WhileGithubIsDownTheListFailsClearlyAndTheTokenIsKept) {
  useGithubAccount(7004, "outage", "outage");
  github_->setRepos(7004, reposOf("outage", 1));
  auto session = githubSignIn(port(), "outage-state-0001");
  github_->failApiWith(503);
  auto listed = repos(port(), session);
  auto check = debugToken(port(), session);
  // The fake is made to answer again before any check, so a failed expectation here cannot leave
  // later requests or tests facing a failing API.
  github_->failApiWith(0);
  EXPECT_EQ(listed.status, 502) << listed.body;
  EXPECT_EQ(errorOf(listed), "GitHub did not answer. Please try again later.");
  EXPECT_EQ(check["apiCallSuccess"], false);
  // A 503 from GitHub is not a refusal, so unlike a revoked token the row stays.
  EXPECT_NE(sealedRow(service().database(), userIdOf(session)), "");
  // With GitHub answering again, the kept token lists without a new sign-in.
  EXPECT_EQ(repos(port(), session).status, 200);
}

TEST_F(GithubReposTest, WithoutATokenKeyNoTokenIsKeptAndRepositoriesAreUnavailable) {
  // githubArgs({}) passes no --github-token-key, so this service starts without a key.
  ts::ServiceProcess keyless(githubArgs({}));
  useGithubAccount(7005, "keyless", "keyless");
  github_->setRepos(7005, reposOf("keyless", 1));
  auto session = githubSignIn(keyless.port(), "keyless-state-0001");
  auto db = nodara::svc::openDatabase(keyless.database(), 1);
  // Sign-in itself still succeeds, but no token row is written.
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM github_tokens").rows[0].integer(0), 0);
  auto listed = repos(keyless.port(), session);
  EXPECT_EQ(listed.status, 503) << listed.body;
  EXPECT_EQ(errorOf(listed), "Listing GitHub repositories is not set up on this server.");
  EXPECT_EQ(debugToken(keyless.port(), session)["apiCallSuccess"], false);
}

TEST_F(GithubReposTest, TheKeyMayComeFromAFileOrTheEnvironmentAndAMalformedKeyStopsTheStart) {
  auto dir = ts::freshDir("token-key");
  auto keyFile = (dir / "github-token.key").string();
  // The file holds the hex key followed by a newline, which the service accepts.
  std::ofstream(keyFile) << kTokenKeyHex << "\n";
  ts::ServiceProcess fromFile(githubArgs({"--github-token-key", keyFile}));
  useGithubAccount(7006, "keyfile", "keyfile");
  github_->setRepos(7006, reposOf("keyfile", 1));
  auto session = githubSignIn(fromFile.port(), "keyfile-state-0001");
  EXPECT_EQ(repos(fromFile.port(), session).status, 200);
  EXPECT_EQ(openedWith(fromFile.database(), kTokenKeyHex, userIdOf(session)), github_->lastIssuedToken());

  // The environment variable names the same file, so the key shows in no process listing.
  setenv("NODARA_GITHUB_TOKEN_KEY", keyFile.c_str(), 1);
  // The process is built inside try through std::optional so that the variable is unset on the
  // success path and on the failure path alike. No later ServiceProcess in this run then inherits
  // it.
  std::optional<ts::ServiceProcess> fromEnv;
  try {
    fromEnv.emplace(githubArgs({}));
  } catch (...) {
    unsetenv("NODARA_GITHUB_TOKEN_KEY");
    throw;
  }
  unsetenv("NODARA_GITHUB_TOKEN_KEY");
  useGithubAccount(7007, "keyenv", "keyenv");
  github_->setRepos(7007, reposOf("keyenv", 2));
  session = githubSignIn(fromEnv->port(), "keyenv-state-0001");
  auto listed = repos(fromEnv->port(), session);
  EXPECT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(openedWith(fromEnv->database(), kTokenKeyHex, userIdOf(session)), github_->lastIssuedToken());

  // The three bad values are text that is not hex, the key with its first two digits removed (62
  // digits) and a path to a file that does not exist. All three must stop the start with the same
  // message.
  for (const auto& bad : {std::string("not-a-key"), kTokenKeyHex.substr(2), (dir / "missing.key").string()}) {
    try {
      ts::ServiceProcess refused(githubArgs({"--github-token-key", bad}));
      // Reaching this line means the process started, which the test counts as a failure.
      ADD_FAILURE() << "started with the key " << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("--github-token-key: expected 64 hex digits"), std::string::npos)
          << e.what();
    }
  }
}
