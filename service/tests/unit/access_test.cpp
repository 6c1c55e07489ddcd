// The session gate behind every route policy, with a stand-in for the
// workspace roles a later group provides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "access/access_gate.hpp"
#include "storage/migrations.hpp"
#include "util/clock.hpp"

using namespace nodara::svc;

namespace {

// Workspace "ws-1" holds project "proj-1"; alice owns it, bob is an admin, carol a member.
struct StandInRoles : WorkspaceRoleResolver {
  // Gives a role only for ws-1 as a workspace or proj-1 as a project, and only to the three listed
  // ids. Every other id or user gets nullopt, which the cases below expect to end in 403.
  std::optional<WorkspaceRole> roleOf(const std::string& userId, ScopeKind scope, const std::string& id) override {
    if ((scope == ScopeKind::Workspace && id != "ws-1") || (scope == ScopeKind::Project && id != "proj-1")) return {};
    if (userId == "alice") return WorkspaceRole::Owner;
    if (userId == "bob") return WorkspaceRole::Admin;
    if (userId == "carol") return WorkspaceRole::Member;
    return {};
  }
};

class AccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("nodara-access-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Each test process gets its own SQLite file in a temporary directory named after its pid.
    db_ = openDatabase("sqlite:" + (dir_ / "access.db").string(), 2);
    // The tables must exist before the repository and gate are built on top of them.
    migrate(*db_);
    users_ = std::make_unique<UsersRepo>(*db_);
    gate_ = std::make_unique<AccessGate>(jwt_, *users_, 3600);
    // Seeds four plain users, one moderator and one admin; the staff-rank cases depend on these
    // global roles.
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "user"}, {"bob", "user"}, {"carol", "user"}, {"dave", "user"}, {"mod", "moderator"},
             {"admin", "admin"}}) {
      User u;
      u.id = id;
      u.globalRole = role;
      users_->insert(u);
    }
  }
  // Objects are released in reverse order of use (gate, repository, database), so the database is
  // closed before its file is deleted.
  void TearDown() override {
    gate_.reset();
    users_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Status of the gate's answer: 200 when admitted.
  unsigned statusFor(const Policy& p, const std::string& userId, const std::string& paramValue = "ws-1") {
    Request req;
    // An empty id sends no Authorization header. A token is issued on each call, so it always
    // carries the user's current token version.
    if (!userId.empty()) req.headers.emplace_back("authorization", "Bearer " + gate_->issueToken(*users_->byId(userId)));
    // Only the parameter that the policy names gets filled in, with the id under test.
    if (!p.idParam.empty()) req.params[p.idParam] = paramValue;
    try {
      auto u = gate_->admit(p, req);
      // A session policy must give back the signed-in user. A public policy may give back null, so
      // the user is only dereferenced for session policies.
      if (p.needsSession()) {
        EXPECT_EQ(u->id, userId);
      }
      return 200;
    } catch (const ApiError& e) {
      return e.status;
    }
  }

  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
  Jwt jwt_{"test-key"};
  std::unique_ptr<UsersRepo> users_;
  std::unique_ptr<AccessGate> gate_;
};

}  // namespace

TEST_F(AccessTest, WorkspacePoliciesFollowTheResolvedRole) {
  gate_->setWorkspaceRoles(std::make_shared<StandInRoles>());
  const auto member = Policy::workspace(WorkspaceRole::Member, "workspaceId");
  const auto manager = Policy::workspace(WorkspaceRole::Admin, "workspaceId");
  const auto projectMember = Policy::project(WorkspaceRole::Member, "projectId");
  const auto projectManager = Policy::project(WorkspaceRole::Admin, "projectId");
  struct Case {
    Policy policy;
    std::string user, id;
    unsigned status;
  };
  // The owner or a member passes the member policy. The admin policy takes the owner and admin but
  // not a member. An unknown workspace gives 403, and no token gives 401. A project policy looks
  // the id up in project scope, so ws-1 there gives 403.
  const std::vector<Case> cases = {
      {member, "alice", "ws-1", 200},          {member, "carol", "ws-1", 200},
      {member, "dave", "ws-1", 403},           {member, "carol", "ws-2", 403},
      {member, "", "ws-1", 401},               {manager, "alice", "ws-1", 200},
      {manager, "bob", "ws-1", 200},           {manager, "carol", "ws-1", 403},
      {projectMember, "carol", "proj-1", 200}, {projectMember, "carol", "ws-1", 403},
      {projectMember, "dave", "proj-1", 403},  {projectManager, "bob", "proj-1", 200},
      {projectManager, "carol", "proj-1", 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusFor(c.policy, c.user, c.id), c.status) << c.policy.describe() << " " << c.user << " " << c.id;
  }
}

TEST_F(AccessTest, WithoutAResolverNobodyIsAWorkspaceMember) {
  // No resolver was set, so even the ws-1 owner is refused.
  EXPECT_EQ(statusFor(Policy::workspace(WorkspaceRole::Member, "workspaceId"), "alice"), 403u);
}

TEST_F(AccessTest, StaffRanksAndSuspensionAreChecked) {
  struct Case {
    Policy policy;
    std::string user;
    unsigned status;
  };
  // Ranks are ordered: an admin meets the moderator policy, but a moderator fails the admin policy
  // and an admin fails the owner policy; the public policy admits a request with no token.
  for (const auto& c : std::vector<Case>{{Policy::staff(StaffRank::Moderator), "mod", 200},
                                         {Policy::staff(StaffRank::Moderator), "admin", 200},
                                         {Policy::staff(StaffRank::Moderator), "dave", 403},
                                         {Policy::staff(StaffRank::Admin), "mod", 403},
                                         {Policy::staff(StaffRank::Owner), "admin", 403},
                                         {Policy::anyone(), "", 200}}) {
    EXPECT_EQ(statusFor(c.policy, c.user), c.status) << c.policy.describe() << " " << c.user;
  }

  // Suspended until a time in the future, for good, or until a time already past.
  const auto now = nowMs();
  struct Suspension {
    std::string expires;
    unsigned active;
  };
  for (const auto& s : std::vector<Suspension>{{std::to_string(now + 3'600'000), 403},
                                               {"NULL", 403},
                                               {std::to_string(now - 1000), 200}}) {
    // The flag stays 1 in all three rounds, so only the expiry decides. Expiry is in milliseconds
    // like nowMs() (one hour is 3'600'000); NULL means no end.
    db_->query("UPDATE users SET is_suspended = 1, suspension_expires_at = " + s.expires + " WHERE id = 'carol'");
    EXPECT_EQ(statusFor(Policy::active(), "carol"), s.active) << s.expires;
    // signedIn admits suspended users in all three rounds, while active refuses them until the
    // expiry has passed.
    EXPECT_EQ(statusFor(Policy::signedIn(), "carol"), 200u) << s.expires;  // may still read its own data
  }
}

TEST_F(AccessTest, ABumpedTokenVersionEndsOlderSessions) {
  Request req;
  req.headers.emplace_back("authorization", "Bearer " + gate_->issueToken(*users_->byId("dave")));
  EXPECT_NO_THROW(gate_->admit(Policy::signedIn(), req));
  // The token already handed out still carries the old version, and the gate now refuses it.
  db_->query("UPDATE users SET token_version = token_version + 1 WHERE id = 'dave'");
  EXPECT_THROW(gate_->admit(Policy::signedIn(), req), ApiError);
  EXPECT_EQ(statusFor(Policy::signedIn(), "dave"), 200u);  // a token issued now carries the new version
}
