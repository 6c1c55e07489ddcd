// Membership: invite codes and joining, the member list and role changes, invitations of a
// named user (sent, answered, cancelled), and the sharing switch.
#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "app.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"
#include "workspaces/records.hpp"
#include "workspaces/route_support.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

// Seven days in milliseconds: 7 × 24 × 3,600,000 = 604,800,000.
constexpr std::int64_t kInviteCodeTtlMs = 7LL * 24 * 3'600'000;
// Both rules guard the join route, one keyed per client and one per user. Only codes that match
// nothing are recorded against them.
constexpr RateLimiter::Rule kJoinsPerClient{30, 900'000};
constexpr RateLimiter::Rule kJoinsPerUser{20, 900'000};
// 24 letters and 8 digits make exactly 32 characters, so randombytes_uniform(32) picks each one
// with equal chance.
constexpr const char* kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I

std::string newInviteCode() {
  std::string code;
  // Ten characters at 5 bits each give about 2^50 possible codes.
  for (int i = 0; i < 10; ++i) code.push_back(kCodeAlphabet[randombytes_uniform(32)]);
  return code;
}

// Strips spaces and hyphens and uppercases the rest, so "abcd-efgh jk" becomes "ABCDEFGHJK". This
// lets a code typed in any of these forms hash to the stored value.
std::string normaliseCode(std::string code) {
  code.erase(std::remove_if(code.begin(), code.end(), [](unsigned char c) { return std::isspace(c) || c == '-'; }),
             code.end());
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
  return code;
}

std::string workspaceName(Connection& c, const std::string& id) {
  auto w = wsdb::workspace(c, id);
  // A missing workspace, data that is not a JSON object, or data without a name all give "".
  if (!w) return "";
  auto data = json::parse(w->data, nullptr, false);
  return data.is_object() ? data.value("name", "") : "";
}

// The handle shown for a member: the alias when set, else the name.
std::string displayName(const std::string& name, const std::string& alias) {
  if (!alias.empty()) return alias;
  // Falls back to "User" when both the alias and the name are empty.
  return name.empty() ? "User" : name;
}

struct Person {
  std::string id;
  std::string name;
};

std::optional<Person> personById(Connection& c, const std::string& id) {
  auto r = c.exec("SELECT id, name, alias FROM users WHERE id = $1", {id});
  if (r.empty()) return std::nullopt;
  // The Person's name is the display handle, not the raw name column.
  return Person{r.rows[0].text(0), displayName(r.rows[0].text(1), r.rows[0].text(2))};
}

std::optional<Person> personByAlias(Connection& c, std::string alias) {
  // Strips one leading "@", so "@Ana" and "ana" look up the same alias without regard to case.
  if (!alias.empty() && alias.front() == '@') alias.erase(0, 1);
  if (alias.empty()) return std::nullopt;
  // Empty aliases never match. If several aliases differ only in case, ORDER BY id picks the same
  // one each time.
  auto r = c.exec("SELECT id, name, alias FROM users WHERE alias <> '' AND LOWER(alias) = LOWER($1) ORDER BY id LIMIT 1",
                  {alias});
  if (r.empty()) return std::nullopt;
  return Person{r.rows[0].text(0), displayName(r.rows[0].text(1), r.rows[0].text(2))};
}

WorkspaceRole requestedRole(const json& body, WorkspaceRole fallback) {
  auto text = optString(body, "role");
  // A missing or empty role falls back; any other unknown text is a 400.
  if (!text || text->empty()) return fallback;
  auto role = parseWorkspaceRole(*text);
  if (!role) throw ApiError::field(400, "role", "The role must be Admin or Member.");
  return *role;
}

// Nobody gives a role at or above their own.
void requireBelow(WorkspaceRole given, WorkspaceRole mine) {
  // Relies on higher roles comparing greater, so an Admin may give Member but not Admin.
  if (given >= mine) throw ApiError::message(403, "You cannot give a role at or above your own.");
}

// Inside a transaction: `target` is another member the caller (of role `mine`) may act on, one
// below their own; `verb` ("change", "remove") words the refusal.
void requireOutranked(Connection& c, const std::string& workspaceId, const std::string& target,
                               WorkspaceRole mine, const std::string& verb) {
  auto theirs = wsdb::memberRole(c, workspaceId, target);
  // A target who is not a member of the workspace answers 404 before any rank is compared.
  if (!theirs) throw ApiError::message(404, "Member not found.");
  if (*theirs >= mine) throw ApiError::message(403, "You cannot " + verb + " a member at or above your own role.");
}

struct Invitation {
  std::string id, workspaceId, inviterId, inviteeId, role;
};

std::optional<Invitation> invitation(Connection& c, const std::string& id) {
  // Looks the invitation up by id alone; invitationFor adds the check on who it is addressed to.
  auto r = c.exec("SELECT id, workspace_id, inviter_id, invitee_id, role FROM workspace_invitations WHERE id = $1", {id});
  if (r.empty()) return std::nullopt;
  const auto& row = r.rows[0];
  return Invitation{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

// An invitation addressed to this user; anyone else's is "not found", whether it exists or not.
Invitation invitationFor(Connection& c, const std::string& id, const std::string& userId) {
  auto inv = invitation(c, id);
  // The same 404 covers both a missing invitation and someone else's, so probing ids tells
  // nothing.
  if (!inv || inv->inviteeId != userId) throw ApiError::message(404, "Invitation not found.");
  return *inv;
}

// What a workspace's other members hear when a user joined it or declined to.
json memberAnswerEvent(const std::string& workspaceId, const std::string& workspaceName, const User& u,
                       const std::string& invitationId = "") {
  json event = {{"workspaceId", workspaceId},
                {"workspaceName", workspaceName},
                {"userId", u.id},
                {"userName", displayName(u.name, u.alias)}};
  // Only answers to a named invitation carry its id; a join by code leaves it out.
  if (!invitationId.empty()) event["invitationId"] = invitationId;
  return event;
}

// Invites one named user (by id or alias) into a workspace the caller administers.
Response inviteUser(WorkspacesGroup& g, const User& u, const std::string& workspaceId, const json& body) {
  std::string userId, alias;
  for (const char* k : {"inviteeUserId", "userId"}) {
    // "userId" is read after "inviteeUserId", so when both are non-empty the later key wins; the
    // same holds for the alias keys.
    if (auto v = optString(body, k); v && !v->empty()) userId = *v;
  }
  for (const char* k : {"inviteeAlias", "alias"}) {
    if (auto v = optString(body, k); v && !v->empty()) alias = *v;
  }
  if (userId.empty() && alias.empty()) throw ApiError::field(400, "alias", "Name the user to invite.");
  std::optional<Person> invitee;
  std::string invitationId, wsName, role;
  writeTransaction(g.app.db, [&](Connection& c) {
    // The caller's role is checked inside the transaction because the /api/workspaceinvitation
    // route reaches this function with only an active-account policy.
    auto mine = requireRole(c, u.id, workspaceId, WorkspaceRole::Admin);
    auto given = requestedRole(body, WorkspaceRole::Member);
    requireBelow(given, mine);
    // When both an id and an alias are given, the id is used.
    invitee = !userId.empty() ? personById(c, userId) : personByAlias(c, alias);
    if (!invitee) throw ApiError::message(404, "User not found.");
    // Inviting yourself is refused before the membership check, so it gets this message and not
    // the 409.
    if (invitee->id == u.id) throw ApiError::message(400, "You are already a member of this workspace.");
    if (wsdb::memberRole(c, workspaceId, invitee->id)) {
      throw ApiError::message(409, "This user is already a member of the workspace.");
    }
    role = roleText(given);
    auto existing = c.exec("SELECT id FROM workspace_invitations WHERE workspace_id = $1 AND invitee_id = $2",
                           {workspaceId, invitee->id});
    // Keeps one invitation per workspace and invitee. Inviting again rewrites the role and the
    // inviter but keeps the id and created_at.
    if (!existing.empty()) {
      invitationId = existing.rows[0].text(0);
      c.exec("UPDATE workspace_invitations SET role = $2, inviter_id = $3 WHERE id = $1", {invitationId, role, u.id});
    } else {
      invitationId = randomUuid();
      c.exec("INSERT INTO workspace_invitations (id, workspace_id, inviter_id, invitee_id, role, created_at) "
             "VALUES ($1, $2, $3, $4, $5, $6)",
             {invitationId, workspaceId, u.id, invitee->id, role, nowMs()});
    }
    // The name is read inside the transaction so the events below can carry it.
    wsName = workspaceName(c, workspaceId);
  });
  // Events go out only after writeTransaction returns, so a refusal thrown inside sends nothing.
  g.app.hub.publish("workspace_invitation_received",
                    json{{"invitationId", invitationId},
                         {"workspaceId", workspaceId},
                         {"workspaceName", wsName},
                         {"inviterId", u.id},
                         {"inviterName", displayName(u.name, u.alias)},
                         {"role", role}}
                        .dump(),
                    Audience::user(invitee->id));
  // The workspace's members hear only the workspace id; the invitation details travel to the
  // invitee alone.
  g.publishTo(g.membersOf({workspaceId}), u.id, "workspace_invitations_changed", json{{"workspaceId", workspaceId}}.dump());
  return Response::json(200, {{"message", "Invitation sent to " + invitee->name + "."}, {"invitationId", invitationId}});
}

json invitationJson(const Row& row) {
  // id, workspace_id, inviter_id, invitee_id, role, created_at, workspace data, inviter name/alias, invitee name/alias
  auto data = json::parse(row.text(6), nullptr, false);
  return {{"id", row.text(0)},
          {"workspaceId", row.text(1)},
          {"workspaceName", data.is_object() ? data.value("name", "") : ""},
          {"inviterId", row.text(2)},
          {"inviterName", displayName(row.text(7), row.text(8))},
          {"inviteeUserId", row.text(3)},
          {"inviteeAlias", row.text(10)},
          {"inviteeName", displayName(row.text(9), row.text(10))},
          {"role", row.text(4)},
          {"createdAt", row.integer(5)}};
}

// The invitations of live workspaces whose `column` (one of this file's literals: "invitee_id",
// "workspace_id") is `value`, oldest first.
Response invitationList(Database& db, const char* column, const std::string& value) {
  // column is pasted into the SQL text, so only the literals listed above may reach it; value is
  // bound as $1. The join on live workspaces hides invitations of deleted ones.
  auto rows = db.query(
      std::string("SELECT i.id, i.workspace_id, i.inviter_id, i.invitee_id, i.role, i.created_at, w.data, "
                  "COALESCE(a.name, ''), COALESCE(a.alias, ''), COALESCE(b.name, ''), COALESCE(b.alias, '') "
                  "FROM workspace_invitations i JOIN workspaces w ON w.id = i.workspace_id AND w.is_deleted = 0 "
                  "LEFT JOIN users a ON a.id = i.inviter_id LEFT JOIN users b ON b.id = i.invitee_id WHERE i.") +
          column + " = $1 ORDER BY i.created_at",
      {value});
  json out = json::array();
  for (const auto& row : rows.rows) out.push_back(invitationJson(row));
  return Response::json(200, out);
}

}  // namespace

void addMemberRoutes(Router& r, WorkspacesGroup& g) {
  r.add(V::post, "/api/workspace/{id}/invite", Policy::workspace(WorkspaceRole::Admin, "id"), Work::Blocking,
        [&g](Request& req) {
          const auto& u = caller(req);
          // The plain code appears only in this answer; joining later finds it by its SHA-256
          // hash.
          auto code = newInviteCode();
          auto expires = nowMs() + kInviteCodeTtlMs;
          // Only the hash is stored: the code lets anyone who holds it in.
          g.app.db.query("INSERT INTO workspace_invite_codes (code_hash, workspace_id, created_by, role, expires_at) "
                         "VALUES ($1, $2, $3, 'Member', $4)",
                         {sha256Hex(code), req.params["id"], u.id, expires});
          return Response::json(200, {{"code", code}, {"expiresAt", expires}});
        });

  r.add(V::post, "/api/workspace/join", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto now = nowMs();
    // Only wrong codes count: the limits are there against guessing.
    const std::string clientKey = "ws-join:" + req.clientKey, userKey = "ws-join-user:" + u.id;
    // wouldAllow only checks and records nothing. Both keys must pass, so a wrong guess counts
    // against the client and against the account alike.
    if (!g.app.limiter.wouldAllow(clientKey, kJoinsPerClient, now) || !g.app.limiter.wouldAllow(userKey, kJoinsPerUser, now)) {
      throw ApiError::message(429, "Too many attempts. Please wait a few minutes and try again.");
    }
    auto code = normaliseCode(requireString(jsonBody(req), "code"));
    std::string workspaceId, name;
    bool joined = false;
    writeTransaction(g.app.db, [&](Connection& c) {
      // An expired code, a code of a deleted workspace and an unknown code all look the same. The
      // code row is not consumed, so one code serves any number of joins until it expires.
      auto found = c.exec("SELECT k.workspace_id, k.role FROM workspace_invite_codes k JOIN workspaces w "
                      "ON w.id = k.workspace_id AND w.is_deleted = 0 WHERE k.code_hash = $1 AND k.expires_at > $2",
                      {sha256Hex(code), now});
      if (found.empty()) {
        // The limiter records the failure before the throw, and the rollback does not undo it.
        g.app.limiter.allow(clientKey, kJoinsPerClient, now);
        g.app.limiter.allow(userKey, kJoinsPerUser, now);
        throw ApiError::message(404, "Invalid or expired invite code.");
      }
      workspaceId = found.rows[0].text(0);
      // A stored role that does not parse joins as Member.
      auto role = parseWorkspaceRole(found.rows[0].text(1)).value_or(WorkspaceRole::Member);
      // When addMember reports false, no invitation is removed and no event is sent, but the
      // answer still names the workspace.
      joined = wsdb::addMember(c, workspaceId, u.id, role, now);
      // Any named invitation to the same workspace is now moot and is removed in the same
      // transaction.
      if (joined) c.exec("DELETE FROM workspace_invitations WHERE workspace_id = $1 AND invitee_id = $2", {workspaceId, u.id});
      name = workspaceName(c, workspaceId);
    });
    if (joined) {
      auto others = g.membersOf({workspaceId});
      g.publishTo(others, u.id, "workspace_invitation_accepted", memberAnswerEvent(workspaceId, name, u).dump());
      g.notifyOthers({workspaceId}, u.id);
    }
    return Response::json(200, {{"workspace", {{"id", workspaceId}, {"name", name}}}, {"joined", joined}});
  });

  r.add(V::get, "/api/workspace/{id}/members", Policy::workspace(WorkspaceRole::Member, "id"), Work::Blocking,
        [&g](Request& req) {
          std::vector<MemberInfo> list;
          g.app.db.withConnection([&](Connection& c) { list = wsdb::members(c, req.params["id"]); });
          // stable_sort puts the highest role first and keeps the order wsdb::members gave within
          // each role.
          std::stable_sort(list.begin(), list.end(), [](const MemberInfo& a, const MemberInfo& b) { return a.role > b.role; });
          json out = json::array();
          for (const auto& m : list) {
            out.push_back({{"userId", m.userId},
                           {"username", displayName(m.name, m.alias)},
                           {"name", m.name},
                           {"alias", m.alias},
                           {"avatarUrl", m.avatarUrl},
                           {"role", roleText(m.role)}});
          }
          return Response::json(200, out);
        });

  // Role changes follow the hierarchy: nobody acts on a member at or above their own role, and
  // nobody gives a role at or above their own.
  r.add(V::patch, "/api/workspace/{id}/members/{userId}", Policy::workspace(WorkspaceRole::Admin, "id"),
        Work::Blocking, [&g](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"], target = req.params["userId"];
          auto body = jsonBody(req);
          auto text = requireString(body, "role");
          auto given = parseWorkspaceRole(text);
          if (!given) throw ApiError::field(400, "role", "The role must be Admin or Member.");
          writeTransaction(g.app.db, [&](Connection& c) {
            auto mine = requireRole(c, u.id, id, WorkspaceRole::Admin);
            // Changing your own role is refused first, so this message wins over the rank check.
            if (target == u.id) throw ApiError::message(403, "You cannot change your own role.");
            // Both checks are needed: an Admin can neither change another Admin nor raise a Member
            // to Admin.
            requireOutranked(c, id, target, mine, "change");
            requireBelow(*given, mine);
            wsdb::setMemberRole(c, id, target, *given);
          });
          g.notifyOthers({id}, u.id);
          return Response::json(200, {{"message", "Role updated."}});
        });

  r.add(V::delete_, "/api/workspace/{id}/members/{userId}", Policy::workspace(WorkspaceRole::Admin, "id"),
        Work::Blocking, [&g](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"], target = req.params["userId"];
          writeTransaction(g.app.db, [&](Connection& c) {
            auto mine = requireRole(c, u.id, id, WorkspaceRole::Admin);
            // Leaving is refused here with a pointer to the separate leave route.
            if (target == u.id) throw ApiError::message(400, "To leave a workspace, use leave.");
            requireOutranked(c, id, target, mine, "remove");
            wsdb::removeMember(c, id, target);
          });
          // The removed member's devices must drop the workspace too.
          g.notifyOthers({id}, u.id, {target});
          return Response::json(200, {{"message", "Member removed."}});
        });

  // This route and /api/workspaceinvitation share inviteUser; this one takes the workspace id from
  // the path.
  r.add(V::post, "/api/workspace/{id}/invite-direct", Policy::workspace(WorkspaceRole::Admin, "id"), Work::Blocking,
        [&g](Request& req) { return inviteUser(g, caller(req), req.params["id"], jsonBody(req)); });

  r.add(V::patch, "/api/workspace/{id}/share", Policy::workspace(WorkspaceRole::Admin, "id"), Work::Blocking,
        [&g](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"];
          auto shared = optBool(jsonBody(req), "isShared");
          // An absent isShared answers 400, and nothing is written.
          if (!shared) throw ApiError::field(400, "isShared", "The isShared field is required.");
          g.app.db.transaction([&](Connection& c) {
            requireRole(c, u.id, id, WorkspaceRole::Admin);
            wsdb::setShared(c, id, *shared, nowMs());
          });
          g.notifyOthers({id}, u.id);
          return Response::json(200, {{"isShared", *shared}});
        });

  // Invitations of a named user.
  r.add(V::get, "/api/workspaceinvitation/pending", Policy::signedIn(), Work::Blocking,
        [&g](Request& req) { return invitationList(g.app.db, "invitee_id", caller(req).id); });

  // Any member may see who has been invited, not only admins.
  r.add(V::get, "/api/workspaceinvitation/workspace/{workspaceId}",
        Policy::workspace(WorkspaceRole::Member, "workspaceId"), Work::Blocking,
        [&g](Request& req) { return invitationList(g.app.db, "workspace_id", req.params["workspaceId"]); });

  r.add(V::post, "/api/workspaceinvitation", Policy::active(), Work::Blocking, [&g](Request& req) {
    auto body = jsonBody(req);
    // The workspace comes from the body, so inviteUser's own role check is the only rank gate on
    // this route.
    auto workspaceId = checkedId(body, "workspaceId");
    return inviteUser(g, caller(req), workspaceId, body);
  });

  r.add(V::post, "/api/workspaceinvitation/{id}/accept", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    std::optional<Invitation> inv;
    std::string name;
    writeTransaction(g.app.db, [&](Connection& c) {
      inv = invitationFor(c, req.params["id"], u.id);
      auto w = wsdb::workspace(c, inv->workspaceId);
      // A deleted workspace answers the same 404, and the throw rolls back, so the invitation
      // stays.
      if (!w || w->isDeleted) throw ApiError::message(404, "Invitation not found.");
      // addMember's result is ignored; accepting as an existing member still deletes the
      // invitation.
      wsdb::addMember(c, inv->workspaceId, u.id, parseWorkspaceRole(inv->role).value_or(WorkspaceRole::Member), nowMs());
      c.exec("DELETE FROM workspace_invitations WHERE id = $1", {inv->id});
      name = workspaceName(c, inv->workspaceId);
    });
    // The accepting user is passed along with the members, and the answer gives them the
    // workspace's id and name.
    g.publishTo(g.membersOf({inv->workspaceId}), u.id, "workspace_invitation_accepted",
                memberAnswerEvent(inv->workspaceId, name, u, inv->id).dump());
    g.notifyOthers({inv->workspaceId}, u.id);
    return Response::json(200, {{"workspace", {{"id", inv->workspaceId}, {"name", name}}}});
  });

  // Declining needs only a signed-in caller and does not check whether the workspace still exists.
  r.add(V::post, "/api/workspaceinvitation/{id}/decline", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    std::optional<Invitation> inv;
    std::string name;
    g.app.db.transaction([&](Connection& c) {
      inv = invitationFor(c, req.params["id"], u.id);
      c.exec("DELETE FROM workspace_invitations WHERE id = $1", {inv->id});
      name = workspaceName(c, inv->workspaceId);
    });
    // Membership is unchanged, so unlike accepting there is no notifyOthers.
    g.publishTo(g.membersOf({inv->workspaceId}), u.id, "workspace_invitation_declined",
                memberAnswerEvent(inv->workspaceId, name, u, inv->id).dump());
    return Response::json(200, {{"message", "Invitation declined."}});
  });

  // Cancelled by an owner or admin of the workspace.
  r.add(V::delete_, "/api/workspaceinvitation/{id}", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    std::optional<Invitation> inv;
    g.app.db.transaction([&](Connection& c) {
      // The invitation is read first so the role check can run against its own workspace.
      inv = invitation(c, req.params["id"]);
      if (!inv) throw ApiError::message(404, "Invitation not found.");
      requireRole(c, u.id, inv->workspaceId, WorkspaceRole::Admin);
      c.exec("DELETE FROM workspace_invitations WHERE id = $1", {inv->id});
    });
    // The invitee is told directly, since they are not a member and the members' broadcast would
    // miss them.
    g.app.hub.publish("workspace_invitation_cancelled",
                      json{{"invitationId", inv->id}, {"workspaceId", inv->workspaceId}}.dump(),
                      Audience::user(inv->inviteeId));
    g.publishTo(g.membersOf({inv->workspaceId}), u.id, "workspace_invitations_changed",
                json{{"workspaceId", inv->workspaceId}}.dump());
    return Response::json(200, {{"message", "Invitation cancelled."}});
  });
}

}  // namespace nodara::svc
