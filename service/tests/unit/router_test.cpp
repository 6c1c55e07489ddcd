/*
 * Tests the Router's route matching, its list of allowed methods, its policy check and its checks
 * at registration. The gate records each policy's describe() and refuses any policy that needs a
 * session, and each handler puts its own name in the body so a case can see which route won.
 */
#include <gtest/gtest.h>

#include "http/router.hpp"

using namespace nodara::svc;

namespace {

Response named(const std::string& n) {
  Response r;
  r.body = n;
  return r;
}

// Admits public routes only; remembers what it was asked.
struct RecordingGate : Gate {
  std::shared_ptr<const User> admit(const Policy& policy, const Request&) override {
    asked.push_back(policy.describe());
    // Session policies get 401; public ones are admitted with a null user.
    if (policy.needsSession()) throw ApiError::message(401, "Authentication required.");
    return nullptr;
  }
  std::vector<std::string> asked;
};

struct RouterTest : ::testing::Test {
  void SetUp() override {
    using V = http::verb;
    const auto anyone = Policy::anyone();
    // The literal "token" route overlaps the {provider} capture below, and the cases expect the
    // literal to win.
    r.add(V::get, "/api/auth/token", anyone, Work::Blocking, [](Request&) { return named("token"); });
    r.add(V::get, "/api/auth/{provider}", anyone, Work::Blocking, [](Request&) { return named("provider"); });
    r.add(V::get, "/api/auth/{provider}/callback", anyone, Work::Blocking, [](Request&) { return named("callback"); });
    r.add(V::post, "/api/auth/login", anyone, Work::Hashing, [](Request&) { return named("login"); });
    r.add(V::get, "/api/user/profile", Policy::signedIn(), Work::Blocking, [this](Request&) {
      ++handlerRuns;
      return named("get-profile");
    });
    r.add(V::put, "/api/user/profile", Policy::active(), Work::Blocking, [](Request&) { return named("put-profile"); });
  }
  RecordingGate gate;
  Router r{gate};
  int handlerRuns = 0;
};

}  // namespace

TEST_F(RouterTest, PicksTheMostSpecificRouteAndCapturesParameters) {
  struct Case {
    http::verb method;
    std::string path;
    std::string handler;  // "" = no route
    std::string provider;
  };
  // Literals beat captures, captured values are percent-decoded, a trailing slash is ignored, and
  // a missing or extra segment finds no route.
  const std::vector<Case> cases = {
      {http::verb::get, "/api/auth/token", "token", ""},
      {http::verb::get, "/api/auth/github", "provider", "github"},
      {http::verb::get, "/api/auth/git%20hub", "provider", "git hub"},
      {http::verb::get, "/api/auth/github/callback", "callback", "github"},
      {http::verb::post, "/api/auth/login", "login", ""},
      {http::verb::get, "/api/user/profile", "get-profile", ""},
      {http::verb::put, "/api/user/profile/", "put-profile", ""},
      {http::verb::get, "/api/user", "", ""},
      {http::verb::get, "/api/auth/github/callback/extra", "", ""},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = c.method;
    req.path = c.path;
    auto m = r.match(req);
    if (c.handler.empty()) {
      EXPECT_EQ(m.route, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(m.route, nullptr) << c.path;
    // The handler is called directly here, without the gate.
    EXPECT_EQ(m.route->handler(req).body, c.handler) << c.path;
    if (!c.provider.empty()) {
      EXPECT_EQ(req.params["provider"], c.provider) << c.path;
    }
  }
}

TEST_F(RouterTest, KnownPathWithOtherMethodListsTheAllowedOnes) {
  Request req;
  req.method = http::verb::delete_;
  req.path = "/api/user/profile";
  auto m = r.match(req);
  EXPECT_EQ(m.route, nullptr);
  EXPECT_TRUE(m.pathKnown);
  // The allowed methods are those of the routes that match the path, listed as GET then PUT.
  EXPECT_EQ(m.allowed, (std::vector<std::string>{"GET", "PUT"}));

  // A literal route of another method is not overridden by a capture.
  req.method = http::verb::get;
  req.path = "/api/auth/login";
  // "login" is only registered for POST, and GET does not fall back to the {provider} capture, so
  // no route matches but the path is known.
  m = r.match(req);
  EXPECT_EQ(m.route, nullptr);
  EXPECT_TRUE(m.pathKnown);
}

TEST_F(RouterTest, RunChecksThePolicyBeforeTheHandler) {
  Request req;
  req.method = http::verb::get;
  req.path = "/api/user/profile";
  auto m = r.match(req);
  ASSERT_NE(m.route, nullptr);
  // run() asks the gate first; the gate's 401 stops it before the handler, so the run count stays
  // 0.
  EXPECT_THROW(r.run(*m.route, req), ApiError);
  EXPECT_EQ(handlerRuns, 0);
  EXPECT_EQ(gate.asked, std::vector<std::string>{"signed-in"});

  req.path = "/api/auth/token";
  m = r.match(req);
  // For the public route the gate admits the request and the handler's answer comes back.
  EXPECT_EQ(r.run(*m.route, req).body, "token");
}

TEST_F(RouterTest, RoutesThatNeedASessionOrAMissingIdAreRefusedAtRegistration) {
  auto noop = [](Request&) { return named(""); };
  // Looking an account up blocks, so such a route cannot run on the I/O thread.
  EXPECT_THROW(r.add(http::verb::get, "/api/x", Policy::signedIn(), Work::Inline, noop), std::logic_error);
  // A workspace policy must find its id in the path.
  EXPECT_THROW(r.add(http::verb::get, "/api/workspaces/{id}", Policy::workspace(WorkspaceRole::Member, "workspaceId"),
                     Work::Blocking, noop),
               std::logic_error);
  // Registration succeeds once the path captures the parameter the policy names.
  EXPECT_NO_THROW(r.add(http::verb::get, "/api/workspaces/{workspaceId}",
                        Policy::workspace(WorkspaceRole::Member, "workspaceId"), Work::Blocking, noop));
}

TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(percentDecode("a%20b%2Fc", false), "a b/c");
  // The second argument turns '+' into a space, as in form data; with false it stays a literal
  // '+'.
  EXPECT_EQ(percentDecode("a+b", true), "a b");
  EXPECT_EQ(percentDecode("a+b", false), "a+b");
  // A cut-off or non-hex escape is kept as it is.
  EXPECT_EQ(percentDecode("100%", false), "100%");
  EXPECT_EQ(percentDecode("%zz", false), "%zz");
  // Spaces and the reserved characters / ? = & are escaped with upper-case hex digits.
  EXPECT_EQ(percentEncode("a b/c?d=e&f"), "a%20b%2Fc%3Fd%3De%26f");
}
