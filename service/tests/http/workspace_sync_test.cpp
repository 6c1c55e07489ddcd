// Workspaces, projects and collections as the interface's sync uses them: lists, batches,
// client-made ids, per-member order, tombstones and the events other members receive.
#include "workspace_fixture.hpp"

class WorkspaceSyncTest : public WorkspaceTest {};

TEST_F(WorkspaceSyncTest, TheServiceKeepsOnlyFieldsThatAreTheClientsToSet) {
  const Account me = account("fields");
  auto id = unique("ws");
  auto r = call(verb::post, "/api/workspace", me.token,
                {{"id", id}, {"name", "Mine"}, {"icon", "box"}, {"color", "blue"}, {"notes", "n"},
                 {"ownerId", "someone-else"}, {"role", "Member"}, {"memberCount", 99}, {"isShared", true},
                 {"shareCode", "sync_abc"}, {"favoriteToolIds", {"x"}}, {"lastSyncedOrder", 4}, {"order", 2}});
  ASSERT_EQ(r.status, 201) << r.body;
  // The service sets ownerId, role, memberCount and isShared itself and ignores the values sent.
  // It keeps the client's id, name, notes and order.
  auto ws = listOf(me.token)[id]["workspace"];
  EXPECT_EQ(ws["name"], "Mine");
  EXPECT_EQ(ws["notes"], "n");
  EXPECT_EQ(ws["ownerId"], me.id);
  EXPECT_EQ(ws["role"], "Owner");
  EXPECT_EQ(ws["memberCount"], 1);
  EXPECT_EQ(ws["isShared"], false);
  EXPECT_EQ(ws["order"], 2);
  // Fields the service does not store are missing from the list entirely, not sent back as empty
  // values.
  for (const char* k : {"shareCode", "favoriteToolIds", "lastSyncedOrder", "isDeleted"}) EXPECT_FALSE(ws.contains(k)) << k;

  auto p = unique("proj");
  r = call(verb::post, "/api/project", me.token,
           {{"id", p}, {"workspaceId", id}, {"name", "web"}, {"stack", "react"}, {"repoUrl", "https://git.test/web"},
            {"toolIds", {"node"}}, {"environments", {{{"name", "Prod"}, {"url", "https://web.test"}, {"branch", "main"}}}},
            {"path", "C:/secret/folder"}, {"isDirty", true}, {"status", "running"}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto stored = projectIn(listOf(me.token)[id], p);
  EXPECT_EQ(stored["repoUrl"], "https://git.test/web");
  EXPECT_EQ(stored["environments"][0]["name"], "Prod");
  // Project fields that describe one machine (path, isDirty, status) are dropped, while repoUrl
  // and environments are kept.
  for (const char* k : {"path", "isDirty", "status"}) EXPECT_FALSE(stored.contains(k)) << k;

  // A partial change keeps the other fields; null clears an optional one.
  ASSERT_EQ(call(verb::put, "/api/project/" + p, me.token, {{"description", "d"}, {"repoUrl", nullptr}}).status, 200);
  stored = projectIn(listOf(me.token)[id], p);
  EXPECT_EQ(stored["description"], "d");
  EXPECT_EQ(stored["name"], "web");
  EXPECT_FALSE(stored.contains("repoUrl"));
}

TEST_F(WorkspaceSyncTest, BadRecordsAreRefusedAndNothingIsStored) {
  const Account me = account("bad");
  auto ws = createWorkspace(me);
  struct Case {
    std::string path;
    json body;
    const char* why;
  };
  // Each case breaks exactly one rule, so each 400 comes from that rule alone. An id of "batch" is
  // refused because it would read as the route word in /api/workspace/batch.
  const std::vector<Case> cases = {
      {"/api/workspace", {{"name", "no id"}}, "missing id"},
      {"/api/workspace", {{"id", unique("ws")}, {"name", 7}}, "name not a text"},
      {"/api/workspace", {{"id", unique("ws")}, {"name", std::string(201, 'x')}}, "name too long"},
      {"/api/workspace", {{"id", unique("ws")}, {"name", "n"}, {"order", "first"}}, "order not a number"},
      {"/api/workspace", {{"id", "batch"}, {"name", "n"}}, "a path word as id"},
      {"/api/project", {{"id", unique("p")}, {"name", "n"}}, "project without workspace"},
      {"/api/project", {{"id", unique("p")}, {"workspaceId", ws}, {"name", "n"}, {"toolIds", "x"}}, "toolIds not a list"},
      {"/api/apiclient/collection", {{"id", unique("c")}, {"workspaceId", ws}, {"requests", "x"}}, "requests not a list"},
      {"/api/apiclient/collection",
       {{"id", unique("c")}, {"workspaceId", ws}, {"requests", json::array({{{"body", std::string(600 * 1024, 'x')}}})}},
       "collection over the size limit"},
  };
  for (const auto& c : cases) {
    auto r = call(verb::post, c.path, me.token, c.body);
    EXPECT_EQ(r.status, 400) << c.why << ": " << r.body;
  }
  // One entry is left, the workspace from createWorkspace. None of the refused workspaces was
  // stored, and the refused projects and collections did not land in ws.
  auto list = listOf(me.token);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[ws]["projects"].empty());
  EXPECT_TRUE(list[ws]["collections"].empty());
}

TEST_F(WorkspaceSyncTest, AnIdOfARecordTheCallerCannotChangeAnswers409AndIsNeverOverwritten) {
  const Account alice = account("ids-alice"), mallory = account("ids-mallory");
  auto ws = createWorkspace(alice, "Alice's");
  auto project = createProject(alice, ws);
  auto collection = createCollection(alice, ws);
  auto own = createWorkspace(mallory, "Mallory's");
  struct Case {
    std::string path;
    json body;
  };
  // Every id here belongs to Alice. Mallory points the project and collection at her own
  // workspace, so the 409 comes from the id alone and not from access to the target workspace.
  for (const auto& c : std::vector<Case>{
           {"/api/workspace", {{"id", ws}, {"name", "taken"}}},
           {"/api/project", {{"id", project}, {"workspaceId", own}, {"name", "taken"}}},
           {"/api/apiclient/collection", {{"id", collection}, {"workspaceId", own}, {"name", "taken"}}},
           {"/api/workspace/batch", json::array({{{"id", unique("ws")}, {"name", "fine"}}, {{"id", ws}, {"name", "taken"}}})},
           {"/api/project/batch", json::array({{{"id", project}, {"workspaceId", own}, {"name", "taken"}}})},
           {"/api/apiclient/collection/batch", json::array({{{"id", collection}, {"workspaceId", own}, {"name", "taken"}}})},
       }) {
    auto r = call(verb::post, c.path, mallory.token, c.body);
    EXPECT_EQ(r.status, 409) << c.path << ": " << r.body;
  }
  auto list = listOf(alice.token);
  EXPECT_EQ(list[ws]["workspace"]["name"], "Alice's");
  // These are the names the records had before Mallory's attempts.
  EXPECT_EQ(projectIn(list[ws], project)["name"], "api");
  EXPECT_EQ(list[ws]["collections"][0]["name"], "Users");
  // The batch was refused as a whole: its good record was not kept either.
  EXPECT_EQ(listOf(mallory.token).size(), 1u);

  // The owner repeating an upload gets 200 and the record stays as it was.
  auto again = call(verb::post, "/api/workspace", alice.token, {{"id", ws}, {"name", "stale copy"}});
  // 200 rather than 201 tells the client the id already exists. The name sent is not applied.
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(listOf(alice.token)[ws]["workspace"]["name"], "Alice's");
  // A deleted id is not taken over either.
  ASSERT_EQ(call(verb::delete_, "/api/project/" + project, alice.token).status, 200);
  // After deletion the id stays reserved, even for its owner.
  EXPECT_EQ(call(verb::post, "/api/project", alice.token, {{"id", project}, {"workspaceId", ws}, {"name", "back"}}).status, 409);
}

TEST_F(WorkspaceSyncTest, BatchesSaveEverythingOrNothingSoTheClientCanFallBackToSingleRequests) {
  const Account me = account("batch");
  auto good1 = unique("ws"), good2 = unique("ws");
  // The middle item has a numeric name, so the whole batch is refused.
  json batch = json::array({{{"id", good1}, {"name", "one"}, {"order", 1}},
                            {{"id", "bad"}, {"name", 12}},
                            {{"id", good2}, {"name", "two"}, {"order", 0}}});
  EXPECT_EQ(call(verb::post, "/api/workspace/batch", me.token, batch).status, 400);
  EXPECT_TRUE(listOf(me.token).empty());
  // The client's fallback: one request per item; the good ones land.
  int saved = 0;
  // A bool adds as 0 or 1. good1 and good2 give 201 and "bad" gives 400, so saved is 2.
  for (const auto& item : batch) saved += call(verb::post, "/api/workspace", me.token, item).status == 201;
  EXPECT_EQ(saved, 2);

  auto more = json::array();
  for (int i = 0; i < 3; ++i) more.push_back({{"id", unique("ws")}, {"name", "w" + std::to_string(i)}});
  auto r = call(verb::post, "/api/workspace/batch", me.token, more);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["created"], 3);
  // Two from the fallback plus three from this batch gives 5.
  EXPECT_EQ(listOf(me.token).size(), 5u);

  auto projects = json::array();
  for (int i = 0; i < 4; ++i) projects.push_back({{"id", unique("p")}, {"workspaceId", good1}, {"name", "p"}, {"order", i}});
  ASSERT_EQ(call(verb::post, "/api/project/batch", me.token, projects).status, 200);
  // The PUT batch body maps each id to a partial change rather than listing whole records.
  json orders = {{good1, {{"order", 9}}}, {good2, {{"order", 8}}}};
  ASSERT_EQ(call(verb::put, "/api/workspace/batch", me.token, orders).status, 200);
  json projectOrders = {{projects[0]["id"].get<std::string>(), {{"order", 7}}}};
  ASSERT_EQ(call(verb::put, "/api/project/batch", me.token, projectOrders).status, 200);
  auto list = listOf(me.token);
  EXPECT_EQ(list[good1]["workspace"]["order"], 9);
  EXPECT_EQ(list[good2]["workspace"]["order"], 8);
  EXPECT_EQ(list[good1]["projects"].size(), 4u);
  EXPECT_EQ(projectIn(list[good1], projects[0]["id"])["order"], 7);
  // An order batch naming a workspace the caller is not in fails whole.
  json foreign = {{good1, {{"order", 1}}}, {unique("ws_other"), {{"order", 2}}}};
  EXPECT_EQ(call(verb::put, "/api/workspace/batch", me.token, foreign).status, 403);
  EXPECT_EQ(listOf(me.token)[good1]["workspace"]["order"], 9);
}

TEST_F(WorkspaceSyncTest, OrderIsKeptPerMember) {
  const Account owner = account("order-owner"), member = account("order-member");
  auto a = createWorkspace(owner), b = createWorkspace(owner);
  ASSERT_EQ(call(verb::put, "/api/workspace/" + a, owner.token, {{"order", 0}}).status, 200);
  ASSERT_EQ(call(verb::put, "/api/workspace/" + b, owner.token, {{"order", 1}}).status, 200);
  addMember(owner, a, member);
  addMember(owner, b, member);
  // The third argument is the order that the owner's list reports back at the end of this test.
  auto p1 = createProject(owner, a, 0), p2 = createProject(owner, a, 1);

  // The member swaps both lists; the owner's sidebar stays as it was.
  ASSERT_EQ(call(verb::put, "/api/workspace/batch", member.token, {{a, {{"order", 1}}}, {b, {{"order", 0}}}}).status, 200);
  ASSERT_EQ(call(verb::put, "/api/project/" + p1, member.token, {{"order", 1}}).status, 200);
  ASSERT_EQ(call(verb::put, "/api/project/batch", member.token, {{p2, {{"order", 0}}}}).status, 200);
  auto theirs = listOf(member.token), mine = listOf(owner.token);
  EXPECT_EQ(theirs[a]["workspace"]["order"], 1);
  EXPECT_EQ(theirs[b]["workspace"]["order"], 0);
  EXPECT_EQ(projectIn(theirs[a], p1)["order"], 1);
  EXPECT_EQ(projectIn(theirs[a], p2)["order"], 0);
  EXPECT_EQ(mine[a]["workspace"]["order"], 0);
  EXPECT_EQ(mine[b]["workspace"]["order"], 1);
  EXPECT_EQ(projectIn(mine[a], p1)["order"], 0);
  EXPECT_EQ(projectIn(mine[a], p2)["order"], 1);
}

TEST_F(WorkspaceSyncTest, TombstonesReachEveryDeviceOfEveryMemberAndClearWith404) {
  const Account owner = account("tomb-owner"), member = account("tomb-member");
  auto ws = createWorkspace(owner), other = createWorkspace(owner);
  addMember(owner, ws, member);
  auto project = createProject(owner, ws), kept = createProject(owner, ws);
  auto collection = createCollection(owner, ws);
  // A second token for the same account stands for another device of the owner.
  auto secondDeviceToken = secondDevice(owner);

  ASSERT_EQ(call(verb::delete_, "/api/project/" + project, owner.token).status, 200);
  ASSERT_EQ(call(verb::delete_, "/api/apiclient/collection/" + collection, owner.token).status, 200);
  // The other device and the member both still receive the deleted records, marked isDeleted, so
  // they can remove their local copies. value() falls back to false when the key is absent.
  for (const auto& token : {secondDeviceToken, member.token}) {
    auto list = listOf(token);
    EXPECT_EQ(projectIn(list[ws], project).value("isDeleted", false), true);
    EXPECT_EQ(projectIn(list[ws], kept).value("isDeleted", false), false);
    // The deleted collection is still listed, as its tombstone.
    ASSERT_EQ(list[ws]["collections"].size(), 1u);
    EXPECT_EQ(list[ws]["collections"][0].value("isDeleted", false), true);
  }

  // Deleting the workspace marks the workspace and the projects still in it as deleted. The entry
  // itself stays in the list.
  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + ws, owner.token).status, 200);
  for (const auto& token : {secondDeviceToken, member.token}) {
    auto list = listOf(token);
    ASSERT_TRUE(list.count(ws));
    EXPECT_EQ(list[ws]["workspace"].value("isDeleted", false), true);
    EXPECT_EQ(projectIn(list[ws], kept).value("isDeleted", false), true);
  }
  // The owner's other workspace has no isDeleted key at all, not even false.
  EXPECT_FALSE(listOf(owner.token)[other]["workspace"].contains("isDeleted"));

  // A device that deleted offline too, or never uploaded the record, gets 404 and drops its tombstone.
  for (const auto& path : {"/api/workspace/" + ws, "/api/project/" + project, "/api/workspace/" + unique("ws_never"),
                           "/api/project/" + unique("p_never"), "/api/apiclient/collection/" + collection}) {
    // These ids are already deleted or were never created. In both cases the answer is 404.
    EXPECT_EQ(call(verb::delete_, path, secondDeviceToken).status, 404) << path;
  }
  // Nothing of a deleted workspace can be changed any more.
  EXPECT_EQ(call(verb::put, "/api/project/" + kept, owner.token, {{"name", "x"}}).status, 403);
  EXPECT_EQ(call(verb::put, "/api/workspace/" + ws, owner.token, {{"name", "x"}}).status, 403);
}

TEST_F(WorkspaceSyncTest, ChangesReachExactlyTheOtherMembers) {
  const Account owner = account("ev-owner"), admin = account("ev-admin"), member = account("ev-member"),
                outsider = account("ev-outsider");
  auto ws = createWorkspace(owner), unrelated = createWorkspace(outsider);
  addMember(owner, ws, admin, "Admin");
  addMember(owner, ws, member);
  auto project = createProject(owner, ws);
  // Members of ws only. without(id) drops the actor, because the actor's own devices are not sent
  // the event.
  const std::set<std::string> everyone = {owner.id, admin.id, member.id};
  auto without = [&](const std::string& id) {
    auto s = everyone;
    s.erase(id);
    return s;
  };

  struct Case {
    const char* what;
    const Account* actor;
    verb method;
    std::string path;
    json body;
    std::set<std::string> expected;  // empty: no event at all
  };
  // The cases run in order on shared state. The removal leaves only owner and admin, which is why
  // the deletion reaches only the admin.
  const std::vector<Case> cases = {
      {"rename", &owner, verb::put, "/api/workspace/" + ws, {{"name", "New"}}, without(owner.id)},
      {"own order only", &member, verb::put, "/api/workspace/" + ws, {{"order", 4}}, {}},
      {"project change by an admin", &admin, verb::put, "/api/project/" + project, {{"name", "n"}}, without(admin.id)},
      {"new collection", &admin, verb::post, "/api/apiclient/collection",
       {{"id", unique("c")}, {"workspaceId", ws}, {"name", "c"}}, without(admin.id)},
      {"sharing", &owner, verb::patch, "/api/workspace/" + ws + "/share", {{"isShared", true}}, without(owner.id)},
      {"role change", &owner, verb::patch, "/api/workspace/" + ws + "/members/" + member.id, {{"role", "Member"}},
       without(owner.id)},
      {"a workspace of nobody else", &outsider, verb::put, "/api/workspace/" + unrelated, {{"name", "x"}}, {}},
      // The removed member is told too, so their devices drop the workspace.
      {"removal", &admin, verb::delete_, "/api/workspace/" + ws + "/members/" + member.id, nullptr, without(admin.id)},
      {"deletion", &owner, verb::delete_, "/api/workspace/" + ws, nullptr, {admin.id}},
  };
  for (const auto& c : cases) {
    // Only events recorded after this id, and of the given type, count for this case.
    auto before = newestEventId();
    auto r = call(c.method, c.path, c.actor->token, c.body);
    // ASSERT stops the test at the first failed call, since later cases depend on the state that
    // earlier ones leave.
    ASSERT_LT(r.status, 300) << c.what << ": " << r.body;
    auto events = eventsAfter(before, "workspace_updated");
    if (c.expected.empty()) {
      EXPECT_TRUE(events.empty()) << c.what;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.what;
      EXPECT_EQ(events[0].recipients, c.expected) << c.what;
      // The event names the workspace it is about.
      EXPECT_NE(events[0].data.find(ws), std::string::npos) << c.what;
    }
  }
}

TEST_F(WorkspaceSyncTest, InviteCodesAndInvitationsLetPeopleIn) {
  const Account owner = account("join-owner"), joiner = account("join-joiner"), invited = account("join-invited");
  // getpid makes the alias differ from one test process to the next.
  std::string alias = "inv" + std::to_string(getpid());
  ASSERT_EQ(call(verb::put, "/api/user/profile", invited.token, {{"alias", alias}}).status, 200);
  auto ws = createWorkspace(owner, "Crew");

  // A well-formed code that no workspace issued gets 404.
  EXPECT_EQ(call(verb::post, "/api/workspace/join", joiner.token, {{"code", "NOPE234567"}}).status, 404);
  auto code = call(verb::post, "/api/workspace/" + ws + "/invite", owner.token, json::object()).json()["code"].get<std::string>();
  auto before = newestEventId();
  // The interface upper-cases and trims; the service does too.
  auto r = call(verb::post, "/api/workspace/join", joiner.token, {{"code", " " + code + " "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["workspace"], json({{"id", ws}, {"name", "Crew"}}));
  auto accepted = eventsAfter(before, "workspace_invitation_accepted");
  ASSERT_EQ(accepted.size(), 1u);
  // Only the owner is told that someone joined with a code.
  EXPECT_EQ(accepted[0].recipients, std::set<std::string>{owner.id});
  EXPECT_EQ(json::parse(accepted[0].data)["workspaceName"], "Crew");
  auto entry = listOf(joiner.token)[ws];
  EXPECT_EQ(entry["workspace"]["role"], "Member");
  EXPECT_EQ(entry["workspace"]["memberCount"], 2);
  // Using the same code again succeeds but reports joined false.
  EXPECT_EQ(call(verb::post, "/api/workspace/join", joiner.token, {{"code", code}}).json()["joined"], false);

  // A named invitation arrives on the invitee's stream, is listed as pending, and is accepted.
  auto ticket = ts::post(port(), "/api/user/stream/ticket", json::object(), ts::bearer(invited.token)).json()["ticket"];
  ts::EventStream stream(port(), "/api/user/stream?ticket=" + ticket.get<std::string>());
  r = call(verb::post, "/api/workspace/" + ws + "/invite-direct", owner.token, {{"alias", alias}});
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(stream.waitFor("event: workspace_invitation_received")) << stream.received();
  EXPECT_TRUE(stream.waitFor("\"workspaceName\":\"Crew\"")) << stream.received();
  // An alias with no account behind it gets 404. Inviting someone who is already a member gets
  // 409.
  EXPECT_EQ(call(verb::post, "/api/workspace/" + ws + "/invite-direct", owner.token, {{"alias", "nobody-" + alias}}).status, 404);
  EXPECT_EQ(call(verb::post, "/api/workspace/" + ws + "/invite-direct", owner.token, {{"inviteeUserId", joiner.id}}).status, 409);
  auto pending = call(verb::get, "/api/workspaceinvitation/pending", invited.token).json();
  ASSERT_EQ(pending.size(), 1u);
  // The invitation can only be accepted by its invitee. For anyone else it answers 404.
  EXPECT_EQ(call(verb::post, "/api/workspaceinvitation/" + pending[0]["id"].get<std::string>() + "/accept", joiner.token,
                 json::object()).status, 404);
  ASSERT_EQ(call(verb::post, "/api/workspaceinvitation/" + pending[0]["id"].get<std::string>() + "/accept", invited.token,
                 json::object()).status, 200);
  auto members = call(verb::get, "/api/workspace/" + ws + "/members", invited.token).json();
  // Owner, joiner and invitee make three members, with the owner listed first.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0]["role"], "Owner");
  EXPECT_TRUE(call(verb::get, "/api/workspaceinvitation/pending", invited.token).json().empty());

  // A deleted workspace's codes stop working.
  auto late = account("join-late");
  auto code2 = call(verb::post, "/api/workspace/" + ws + "/invite", owner.token, json::object()).json()["code"];
  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + ws, owner.token).status, 200);
  // code2 was issued before the deletion and stops working once the workspace is deleted.
  EXPECT_EQ(call(verb::post, "/api/workspace/join", late.token, {{"code", code2}}).status, 404);
}

TEST_F(WorkspaceSyncTest, LeavingTakesTheWorkspaceOffTheMembersList) {
  const Account owner = account("leave-owner"), member = account("leave-member");
  auto ws = createWorkspace(owner);
  addMember(owner, ws, member);
  ASSERT_EQ(call(verb::delete_, "/api/workspace/" + ws + "/leave", member.token).status, 200);
  // The workspace disappears from the leaver's list, with no tombstone left behind.
  EXPECT_FALSE(listOf(member.token).count(ws));
  EXPECT_EQ(listOf(owner.token)[ws]["workspace"]["memberCount"], 1);
  // Once they have left, the former member cannot read the member list.
  EXPECT_EQ(call(verb::get, "/api/workspace/" + ws + "/members", member.token).status, 403);
}

TEST_F(WorkspaceSyncTest, PresenceShowsTheMembersWhoReportedLately) {
  const Account owner = account("pres-owner"), member = account("pres-member"), outsider = account("pres-out");
  auto ws = createWorkspace(owner);
  addMember(owner, ws, member);
  ASSERT_EQ(call(verb::post, "/api/presence", member.token, {{"activity", "Running node"}, {"context", "api"}}).status, 200);
  ASSERT_EQ(call(verb::post, "/api/presence", outsider.token, {{"activity", "Idle"}, {"context", "Workspace"}}).status, 200);
  // An activity of 101 characters is over the limit and is refused.
  EXPECT_EQ(call(verb::post, "/api/presence", member.token, {{"activity", std::string(101, 'x')}}).status, 400);
  auto list = call(verb::get, "/api/workspace/" + ws + "/presence", owner.token).json();
  // Only the member shows up. The outsider reported but is not in ws, and the owner never
  // reported.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["userId"], member.id);
  EXPECT_EQ(list[0]["activity"], "Running node");
  EXPECT_EQ(list[0]["context"], "api");
}
