// A project's team secrets: who may read the members' keys, store envelopes and read them back.
#include "workspace_fixture.hpp"

namespace {

std::string secretsPath(const std::string& project) { return "/api/project/" + project + "/secrets"; }

// An envelope stand-in: the service must store and answer it byte for byte.
std::string envelopeFor(const std::string& userId, const std::string& tag) {
  return "hybrid1:" + tag + "-for-" + userId + ":AAAA:BBBB==";
}

}  // namespace

class ProjectSecretsTest : public WorkspaceTest {
protected:
  struct Team {
    Account owner, admin, member, other, stranger;
    std::string ws, project;
  };

  static Team team(const std::string& label) {
    Team t{account(label + "-owner"), account(label + "-admin"), account(label + "-member"), account(label + "-other"),
           account(label + "-stranger"), "", ""};
    t.ws = createWorkspace(t.owner);
    addMember(t.owner, t.ws, t.admin, "Admin");
    addMember(t.owner, t.ws, t.member);
    addMember(t.owner, t.ws, t.other);
    t.project = createProject(t.owner, t.ws);
    for (const Account* a : {&t.owner, &t.admin, &t.member, &t.other, &t.stranger}) {
      auto r = call(verb::post, "/api/user/public-key", a->token, {{"publicKey", "pub-of-" + a->id}});
      EXPECT_EQ(r.status, 200) << r.body;
    }
    return t;
  }

  static json payloadsFor(const std::vector<const Account*>& to, const std::string& tag) {
    json p = json::object();
    for (const auto* a : to) p[a->id] = envelopeFor(a->id, tag);
    return p;
  }

  static ts::Reply share(const Account& by, const std::string& project, const std::string& key, const json& payloads) {
    return call(verb::post, secretsPath(project), by.token, {{"keyName", key}, {"memberPayloads", payloads}});
  }
};

TEST_F(ProjectSecretsTest, MembersSeeTheTeamKeysAndOnlyTheirOwnEnvelopes) {
  auto t = team("sec-read");
  auto keys = call(verb::get, secretsPath(t.project) + "/members-public-keys", t.member.token);
  ASSERT_EQ(keys.status, 200) << keys.body;
  std::map<std::string, std::string> byUser;
  for (const auto& m : keys.json()) byUser[m["userId"]] = m.value("publicKey", "");
  EXPECT_EQ(byUser, (std::map<std::string, std::string>{{t.owner.id, "pub-of-" + t.owner.id},
                                                        {t.admin.id, "pub-of-" + t.admin.id},
                                                        {t.member.id, "pub-of-" + t.member.id},
                                                        {t.other.id, "pub-of-" + t.other.id}}));

  auto everyone = payloadsFor({&t.owner, &t.admin, &t.member, &t.other}, "db");
  ASSERT_EQ(share(t.member, t.project, "DATABASE_URL", everyone).status, 200);
  for (const Account* a : {&t.owner, &t.admin, &t.member, &t.other}) {
    auto mine = call(verb::get, secretsPath(t.project), a->token);
    ASSERT_EQ(mine.status, 200) << mine.body;
    ASSERT_EQ(mine.json().size(), 1u) << mine.body;
    EXPECT_EQ(mine.json()[0]["keyName"], "DATABASE_URL");
    EXPECT_EQ(mine.json()[0]["encryptedPayload"], envelopeFor(a->id, "db"));
    EXPECT_TRUE(mine.json()[0]["createdAt"].is_number());
  }
  // Shared with some members only: the others get nothing for that key.
  ASSERT_EQ(share(t.member, t.project, "PERSONAL", payloadsFor({&t.member}, "p")).status, 200);
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.other.token).json().size(), 1u);
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.member.token).json().size(), 2u);
  // No envelope or value reaches the log.
  EXPECT_EQ(service().log().find("-for-"), std::string::npos);
}

TEST_F(ProjectSecretsTest, AuthorisationTable) {
  struct Case {
    const char* label;
    int expectedStatus;
  };
  auto t = team("sec-acl");
  ASSERT_EQ(share(t.member, t.project, "API_KEY", payloadsFor({&t.owner, &t.member}, "v1")).status, 200);

  // A stranger (not in the workspace) reaches none of the three routes.
  EXPECT_EQ(call(verb::get, secretsPath(t.project) + "/members-public-keys", t.stranger.token).status, 403);
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.stranger.token).status, 403);
  EXPECT_EQ(share(t.stranger, t.project, "X", payloadsFor({&t.stranger}, "x")).status, 403);
  EXPECT_EQ(call(verb::get, secretsPath(t.project), "").status, 401);
  EXPECT_EQ(call(verb::get, secretsPath("no-such-project"), t.owner.token).status, 403);

  // Envelopes for someone outside the workspace are refused, and nothing of the request is kept.
  auto leak = share(t.member, t.project, "LEAK", payloadsFor({&t.member, &t.stranger}, "leak"));
  EXPECT_EQ(leak.status, 400) << leak.body;
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.member.token).json().size(), 1u);

  // Replacing an existing key: the uploader, the Admin and the Owner may; another member may not.
  const std::vector<std::pair<const Account*, int>> replace = {
      {&t.other, 403}, {&t.member, 200}, {&t.admin, 200}, {&t.owner, 200}};
  for (const auto& [who, status] : replace) {
    auto r = share(*who, t.project, "API_KEY", payloadsFor({&t.owner, &t.member, &t.other}, "by-" + who->id));
    EXPECT_EQ(r.status, status) << who->mail << ": " << r.body;
  }
  auto afterOwner = call(verb::get, secretsPath(t.project), t.member.token).json();
  ASSERT_EQ(afterOwner.size(), 1u);
  EXPECT_EQ(afterOwner[0]["encryptedPayload"], envelopeFor(t.member.id, "by-" + t.owner.id));
  // The admin's replacement left the admin out: no copy of an older value stays with them.
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.admin.token).json().size(), 0u);

  // Bad requests.
  EXPECT_EQ(share(t.member, t.project, "", payloadsFor({&t.member}, "e")).status, 400);
  EXPECT_EQ(share(t.member, t.project, "EMPTY", json::object()).status, 400);
  EXPECT_EQ(share(t.member, t.project, "NUM", {{t.member.id, 5}}).status, 400);
  EXPECT_EQ(share(t.member, t.project, "HUGE", {{t.member.id, std::string(70 * 1024, 'A')}}).status, 400);
}

TEST_F(ProjectSecretsTest, AMemberWhoLeavesOrIsRemovedLosesAccess) {
  auto t = team("sec-leave");
  ASSERT_EQ(share(t.owner, t.project, "TOKEN", payloadsFor({&t.owner, &t.member, &t.other}, "t")).status, 200);
  ASSERT_EQ(call(verb::get, secretsPath(t.project), t.other.token).json().size(), 1u);

  // Leaving and joining again, with nothing stored meanwhile, does not bring the old envelope back.
  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + t.ws + "/leave", t.other.token).status, 200);
  addMember(t.owner, t.ws, t.other);
  EXPECT_EQ(call(verb::get, secretsPath(t.project), t.other.token).json().size(), 0u);

  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + t.ws + "/leave", t.other.token).status, 200);
  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + t.ws + "/members/" + t.member.id, t.owner.token).status, 200);
  for (const Account* gone : {&t.other, &t.member}) {
    EXPECT_EQ(call(verb::get, secretsPath(t.project), gone->token).status, 403) << gone->mail;
    EXPECT_EQ(call(verb::get, secretsPath(t.project) + "/members-public-keys", gone->token).status, 403);
  }
  // Their keys are no longer offered, and new envelopes cannot be addressed to them.
  auto keys = call(verb::get, secretsPath(t.project) + "/members-public-keys", t.owner.token).json();
  EXPECT_EQ(keys.size(), 2u) << keys.dump();
  EXPECT_EQ(share(t.owner, t.project, "TOKEN", payloadsFor({&t.owner, &t.member}, "t2")).status, 400);
}
