// Who may do what in a workspace: one table of role x action -> status, and the member hierarchy.
#include "workspace_fixture.hpp"

namespace {

// These values index both Action::expected and as[], so their order must stay Owner, Admin,
// Member, Stranger.
enum Role { Owner, Admin, Member, Stranger };
const char* kRoleNames[] = {"Owner", "Admin", "Member", "Stranger"};

// One row of the permission table: a request and the status each role must get for it.
struct Action {
  const char* label;
  verb method;
  std::string path;  // {ws} {project} {collection} {owner} {admin} {member} {new} are filled in
  json body;
  int expected[4];  // Owner, Admin, Member, Stranger
};

// Replaces every {key} in text with its value, keys in map order:
// "/api/workspace/{ws}/members/{member}" with ws=ws_1 and member=u9 becomes
// "/api/workspace/ws_1/members/u9".
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [k, v] : values) {
    for (auto at = text.find("{" + k + "}"); at != std::string::npos; at = text.find("{" + k + "}")) {
      // k.size() + 2 covers the key and its two braces.
      text.replace(at, k.size() + 2, v);
    }
  }
  return text;
}

}  // namespace

class WorkspaceAccessTest : public WorkspaceTest {};

TEST_F(WorkspaceAccessTest, EachRoleMayDoExactlyWhatItsRoleAllows) {
  // The invitee belongs to no workspace; only "invite by alias" names it.
  const Account owner = account("acl-owner"), admin = account("acl-admin"), member = account("acl-member"),
                stranger = account("acl-stranger"), invitee = account("acl-invitee");
  // The alias carries the process id so runs in parallel on one database pick different aliases;
  // the table sends it back with a leading @.
  ASSERT_EQ(call(verb::put, "/api/user/profile", invitee.token, {{"alias", "invitee" + std::to_string(getpid())}}).status, 200);
  // as[role] is the caller for column role of every row.
  const Account* as[] = {&owner, &admin, &member, &stranger};

  // Members may change only their own order of a workspace or project, not its name or content;
  // only the owner deletes the workspace, the owner may not leave it, and removing the owner is a
  // 400 for the owner but a 403 for everyone else. A single create answers 201, a batch create
  // 200.
  const std::vector<Action> table = {
      {"read members", verb::get, "/api/workspace/{ws}/members", nullptr, {200, 200, 200, 403}},
      {"read presence", verb::get, "/api/workspace/{ws}/presence", nullptr, {200, 200, 200, 403}},
      {"rename the workspace", verb::put, "/api/workspace/{ws}", {{"name", "Renamed"}}, {200, 200, 403, 403}},
      {"reorder the workspace (own order)", verb::put, "/api/workspace/{ws}", {{"order", 5}}, {200, 200, 200, 403}},
      {"reorder through the batch", verb::put, "/api/workspace/batch", {{"{ws}", {{"order", 3}}}}, {200, 200, 200, 403}},
      {"switch sharing", verb::patch, "/api/workspace/{ws}/share", {{"isShared", true}}, {200, 200, 403, 403}},
      {"make an invite code", verb::post, "/api/workspace/{ws}/invite", json::object(), {200, 200, 403, 403}},
      {"invite by alias", verb::post, "/api/workspace/{ws}/invite-direct",
       {{"alias", "@invitee" + std::to_string(getpid())}}, {200, 200, 403, 403}},
      {"delete the workspace", verb::delete_, "/api/workspace/{ws}", nullptr, {200, 403, 403, 403}},
      {"leave the workspace", verb::delete_, "/api/workspace/{ws}/leave", nullptr, {403, 200, 200, 403}},
      {"add a project", verb::post, "/api/project", {{"id", "{new}"}, {"workspaceId", "{ws}"}, {"name", "n"}},
       {201, 201, 403, 403}},
      {"add projects in a batch", verb::post, "/api/project/batch",
       json::array({{{"id", "{new}"}, {"workspaceId", "{ws}"}, {"name", "n"}}}), {200, 200, 403, 403}},
      {"change a project", verb::put, "/api/project/{project}", {{"name", "web"}}, {200, 200, 403, 403}},
      {"reorder a project (own order)", verb::put, "/api/project/{project}", {{"order", 2}}, {200, 200, 200, 403}},
      {"reorder projects in a batch", verb::put, "/api/project/batch", {{"{project}", {{"order", 1}}}}, {200, 200, 200, 403}},
      {"delete a project", verb::delete_, "/api/project/{project}", nullptr, {200, 200, 403, 403}},
      {"add a collection", verb::post, "/api/apiclient/collection",
       {{"id", "{new}"}, {"workspaceId", "{ws}"}, {"name", "c"}}, {201, 201, 403, 403}},
      {"change a collection", verb::put, "/api/apiclient/collection/{collection}",
       {{"workspaceId", "{ws}"}, {"name", "c2"}}, {200, 200, 403, 403}},
      {"delete a collection", verb::delete_, "/api/apiclient/collection/{collection}", nullptr, {200, 200, 403, 403}},
      {"remove a member", verb::delete_, "/api/workspace/{ws}/members/{member}", nullptr, {200, 200, 403, 403}},
      {"remove the owner", verb::delete_, "/api/workspace/{ws}/members/{owner}", nullptr, {400, 403, 403, 403}},
      {"make a member admin", verb::patch, "/api/workspace/{ws}/members/{member}", {{"role", "Admin"}},
       {200, 403, 403, 403}},
  };

  // Each of the 22 rows runs once per role, 88 requests in all, each against its own workspace.
  for (const auto& action : table) {
    for (int role = Owner; role <= Stranger; ++role) {
      // A fresh workspace per cell: a permitted delete or leave must not decide the next cell.
      auto ws = createWorkspace(owner);
      // The admin joins and is then promoted; the member keeps the role joining gives.
      addMember(owner, ws, admin, "Admin");
      addMember(owner, ws, member);
      auto project = createProject(owner, ws);
      auto collection = createCollection(owner, ws);
      // {new} is a fresh id per cell, so a project or collection created in the owner's cell
      // cannot clash with the admin's cell.
      std::map<std::string, std::string> values = {{"ws", ws},           {"project", project}, {"collection", collection},
                                                   {"owner", owner.id},  {"admin", admin.id},  {"member", member.id},
                                                   {"new", unique("new")}};
      // A null body stays null, so call() sends none; any other body is dumped, filled and parsed
      // again, which also replaces placeholders used as keys, as in the batch bodies keyed by {ws}
      // or {project}.
      json body = action.body.is_null() ? json(nullptr) : json::parse(fill(action.body.dump(), values));
      auto reply = call(action.method, fill(action.path, values), as[role]->token, body);
      // The message names the row and role, so a failing cell can be read straight from the
      // output.
      EXPECT_EQ(reply.status, action.expected[role]) << action.label << " as " << kRoleNames[role] << ": " << reply.body;
    }
  }
}

TEST_F(WorkspaceAccessTest, RoleChangesFollowTheMemberHierarchy) {
  // admin1 and admin2 share a rank so that an admin acting on an admin can be tried.
  const Account owner = account("tier-owner"), admin1 = account("tier-admin1"), admin2 = account("tier-admin2"),
                member = account("tier-member");
  struct Case {
    const Account* actor;
    const Account* target;
    const char* role;
    int expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&owner, &admin1, "Member", 200, "the owner demotes an admin"},
      {&owner, &member, "Admin", 200, "the owner promotes a member"},
      {&owner, &member, "Owner", 403, "nobody gives their own rank"},
      {&owner, &owner, "Member", 403, "nobody changes their own role"},
      {&admin1, &member, "Admin", 403, "an admin cannot make another admin"},
      {&admin1, &admin2, "Member", 403, "an admin cannot act on another admin"},
      {&admin1, &owner, "Member", 403, "nobody acts on a higher rank"},
      {&admin1, &member, "Member", 200, "an admin manages members"},
      {&member, &member, "Admin", 403, "a member manages nobody"},
      {&owner, &member, "Guest", 400, "unknown roles are refused"},
  };
  for (const auto& c : cases) {
    // Every case starts from the same ranks, so a change allowed in one case cannot shift the
    // next.
    auto ws = createWorkspace(owner);
    addMember(owner, ws, admin1, "Admin");
    addMember(owner, ws, admin2, "Admin");
    addMember(owner, ws, member);
    // The status alone is not trusted; the member list is read back below to see what really
    // changed.
    auto r = call(verb::patch, "/api/workspace/" + ws + "/members/" + c.target->id, c.actor->token, {{"role", c.role}});
    EXPECT_EQ(r.status, c.expected) << c.why << ": " << r.body;
    // Read as the owner, who is a member of the workspace in every case.
    auto members = call(verb::get, "/api/workspace/" + ws + "/members", owner.token).json();
    for (const auto& m : members) {
      if (m["userId"] != c.target->id) continue;
      if (c.expected == 200) {
        EXPECT_EQ(m["role"], c.role) << c.why;
      } else {
        // A refused change must leave the target without the role that was asked for, including
        // the unknown Guest.
        EXPECT_NE(m["role"], c.role) << c.why << " changed the role anyway";
      }
    }
  }
}

TEST_F(WorkspaceAccessTest, AMovedProjectMustBeChangeableInBothWorkspaces) {
  const Account owner = account("move-owner"), admin = account("move-admin");
  // In from the admin is Admin, in adminOnlyMember a plain member, and adminsOwn belongs to the
  // admin.
  auto from = createWorkspace(owner), adminOnlyMember = createWorkspace(owner), adminsOwn = createWorkspace(admin);
  addMember(owner, from, admin, "Admin");
  addMember(owner, adminOnlyMember, admin);
  auto project = createProject(owner, from);
  struct Case {
    std::string target;
    int expected;
    const char* why;
  };
  // The cases run in order: the first two are refused and leave the project in from, the last one
  // moves it to adminsOwn.
  for (const auto& c : std::vector<Case>{{adminOnlyMember, 403, "a plain member of the target"},
                                         {unique("ws_nowhere"), 403, "a workspace that does not exist"},
                                         {adminsOwn, 200, "admin in both"}}) {
    auto r = call(verb::put, "/api/project/" + project, admin.token, {{"workspaceId", c.target}});
    EXPECT_EQ(r.status, c.expected) << c.why << ": " << r.body;
  }
  auto mine = listOf(admin.token);
  // After the move the admin's list holds the project under adminsOwn, with workspaceId changed to
  // match.
  EXPECT_FALSE(projectIn(mine[adminsOwn], project).is_null());
  EXPECT_EQ(projectIn(mine[adminsOwn], project)["workspaceId"], adminsOwn);
  // The owner is not in the new workspace: the project leaves the owner's devices as a tombstone.
  auto theirs = listOf(owner.token);
  auto gone = projectIn(theirs[from], project);
  ASSERT_FALSE(gone.is_null());
  // value() gives false when isDeleted is absent, so a tombstone without the flag fails here.
  EXPECT_EQ(gone.value("isDeleted", false), true);
  // The admin, who sees it in the new workspace, gets no tombstone that would remove it.
  EXPECT_TRUE(projectIn(mine[from], project).is_null());
}
