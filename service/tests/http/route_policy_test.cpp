// Every route the service registers refuses a caller who lacks its policy.
// The list of routes comes from the service's own group list, so a route added
// later is walked here without touching this file.
#include <regex>

#include "app.hpp"
#include "fixture.hpp"
#include "group.hpp"
#include "storage/database.hpp"
#include "storage/migrations.hpp"

using ts::http::verb;
using namespace nodara::svc;

namespace {

// Admits everything: only the registration is wanted here.
struct OpenGate : Gate {
  std::shared_ptr<const User> admit(const Policy&, const Request&) override { return nullptr; }
};

struct RegisteredRoute {
  verb method;
  std::string pattern;
  Policy policy;
};

// Builds every endpoint group on a scratch database and lists their routes.
std::vector<RegisteredRoute> registeredRoutes() {
  auto dir = ts::freshDir("routes");
  auto db = openDatabase("sqlite:" + (dir / "routes.db").string(), 2);
  migrate(*db);
  Settings s;
  s.hashOpsLimit = 1;
  s.hashMemLimit = 8192;
  App app(s, *db, makeOutboxMailer((dir / "outbox").string()));
  OpenGate gate;
  Router router(gate);
  std::vector<std::unique_ptr<Group>> groups;
  for (const auto& entry : endpointGroups()) {
    groups.push_back(entry.make(app));
    groups.back()->addRoutes(router);
  }
  std::vector<RegisteredRoute> out;
  for (const auto& r : router.routes()) out.push_back({r.method, r.pattern, r.policy});
  return out;
}

std::string concretePath(const std::string& pattern) {
  return std::regex_replace(pattern, std::regex("\\{([A-Za-z]+)\\}"), "probe-$1");
}

}  // namespace

class RoutePolicyTest : public ServiceTest {
protected:
  // A signed-up account whose row the test then changes directly.
  std::string accountWith(const std::string& label, const std::string& setSql, std::string* mailOut = nullptr) {
    auto mail = email(label);
    if (mailOut) *mailOut = mail;
    auto token = signedUp(mail);
    if (!setSql.empty()) {
      auto db = openDatabase(service().database(), 1);
      db->query("UPDATE users SET " + setSql + " WHERE id = $1", {claimsOf(token)["sub"].get<std::string>()});
    }
    return token;
  }

  ts::Reply call(const RegisteredRoute& r, const std::map<std::string, std::string>& headers) {
    bool hasBody = r.method == verb::post || r.method == verb::put || r.method == verb::patch;
    return ts::request(port(), r.method, concretePath(r.pattern), hasBody ? "{}" : "", headers);
  }
};

TEST_F(RoutePolicyTest, EveryRouteRefusesCallersWithoutItsPolicy) {
  auto routes = registeredRoutes();
  ASSERT_GT(routes.size(), 10u);

  const auto user = accountWith("policy-user", "");
  std::string suspendedMail;
  accountWith("policy-suspended", "is_suspended = 1, suspension_reason = 'spam'", &suspendedMail);
  const auto revoked = accountWith("policy-revoked", "token_version = token_version + 1");
  std::map<StaffRank, std::string> staff;
  for (auto rank : {StaffRank::Moderator, StaffRank::Supervisor, StaffRank::Admin, StaffRank::Owner}) {
    staff[rank] = accountWith(std::string("policy-") + staffRankName(rank),
                              std::string("global_role = '") + staffRankName(rank) + "'");
  }

  int checked = 0;
  for (const auto& r : routes) {
    const std::string what = std::string(ts::http::to_string(r.method)) + " " + r.pattern + " (" + r.policy.describe() + ")";
    if (!r.policy.needsSession()) continue;
    ++checked;
    for (const auto& [label, headers] : std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
             {"no token", {}},
             {"a forged token", ts::bearer("abc.def.ghi")},
             {"a revoked token", ts::bearer(revoked)}}) {
      auto reply = call(r, headers);
      EXPECT_EQ(reply.status, 401) << what << " with " << label << ": " << reply.body;
    }

    // A fresh session per route: a route the suspended account may use ("log out everywhere") can end it.
    auto suspended = ts::post(port(), "/api/auth/login", {{"email", suspendedMail}, {"password", "password123"}})
                         .json()
                         .value("token", "");
    auto asSuspended = call(r, ts::bearer(suspended));
    if (r.policy.notSuspended) {
      EXPECT_EQ(asSuspended.status, 403) << what << ": " << asSuspended.body;
      EXPECT_EQ(errorOf(asSuspended), "Account suspended") << what;
    } else {
      EXPECT_NE(asSuspended.status, 401) << what;
      EXPECT_NE(errorOf(asSuspended), "Account suspended") << what;
    }

    if (r.policy.kind == Policy::Kind::Staff) {
      auto below = static_cast<StaffRank>(static_cast<int>(r.policy.minRank) - 1);
      auto tooLow = call(r, ts::bearer(below == StaffRank::None ? user : staff[below]));
      EXPECT_EQ(tooLow.status, 403) << what << " as " << staffRankName(below) << ": " << tooLow.body;
      auto enough = call(r, ts::bearer(staff[r.policy.minRank]));
      EXPECT_NE(enough.status, 403) << what << " as " << staffRankName(r.policy.minRank) << ": " << enough.body;
    }
    if (r.policy.kind == Policy::Kind::Workspace) {
      // The probe ids name no workspace this user belongs to.
      auto stranger = call(r, ts::bearer(staff[StaffRank::Owner]));
      EXPECT_EQ(stranger.status, 403) << what << ": " << stranger.body;
    }
  }
  EXPECT_GT(checked, 5);
}
