#pragma once
// A service signed in through a stand-in GitHub, and the browser's steps through it.
#include "fixture.hpp"
#include "support/fake_github.hpp"

class OAuthTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    github_ = std::make_unique<ts::FakeGithub>();
    startService(githubArgs({"--github-token-key", kTokenKeyHex}));
  }
  // The settings of a service that signs in through the fake provider, plus `more`.
  static std::vector<std::string> githubArgs(std::vector<std::string> more) {
    std::vector<std::string> args = {"--github-client-id", "test-client", "--github-client-secret", "test-secret",
                                     "--github-oauth-url", github_->url(), "--github-api-url", github_->url()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The key users' GitHub tokens are sealed with in these tests.
  static inline const std::string kTokenKeyHex = "5f0c1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1";
  static void TearDownTestSuite() {
    ServiceTest::TearDownTestSuite();
    github_.reset();
  }

  // The account the fake provider signs in next.
  static ts::FakeGithub::Account useGithubAccount(long long id, const std::string& login, const std::string& label,
                                                  const std::string& scope = "") {
    ts::FakeGithub::Account a;
    a.id = id;
    a.login = login;
    a.email = email(label);
    if (!scope.empty()) a.scope = scope;
    github_->setAccount(a);
    return a;
  }

  // Follows the browser's redirects (service -> provider -> service confirmation page)
  // and confirms there; answers the confirmation's answer.
  static ts::Reply browserSignIn(const std::string& startUrl) {
    auto r = ts::get(port(), startUrl);
    EXPECT_EQ(r.status, 302) << r.body;
    return confirmOn(throughProvider(r.header("location")));
  }
  // The one-time value the confirmation page's buttons send; "" when the page has none.
  static std::string confirmValueOf(const ts::Reply& page) {
    static const std::string attr = "data-confirm=\"";
    auto at = page.body.find(attr);
    if (at == std::string::npos) return "";
    at += attr.size();
    return page.body.substr(at, page.body.find('"', at) - at);
  }
  // What the page's "Sign in" (or "Cancel") button sends.
  static ts::Reply confirmOn(const ts::Reply& page, bool approve = true) {
    EXPECT_EQ(page.status, 200) << page.body;
    return ts::post(port(), "/api/auth/github/confirm", {{"confirm", confirmValueOf(page)}, {"approve", approve}});
  }
  // From the provider's authorize address to the service's callback page.
  static ts::Reply throughProvider(const std::string& authorize) {
    EXPECT_EQ(authorize.rfind(github_->url() + "/login/oauth/authorize?", 0), 0u) << authorize;
    auto atProvider = ts::get(github_port(), authorize.substr(github_->url().size()));
    auto callback = atProvider.header("location");
    auto prefix = "http://127.0.0.1:" + std::to_string(port());
    EXPECT_EQ(callback.rfind(prefix + "/api/auth/github/callback?", 0), 0u) << callback;
    return ts::get(port(), callback.substr(prefix.size()));
  }
  static unsigned short github_port() {
    return static_cast<unsigned short>(std::stoi(github_->url().substr(github_->url().rfind(':') + 1)));
  }
  static inline std::unique_ptr<ts::FakeGithub> github_;
};
