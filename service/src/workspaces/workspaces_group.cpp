/*
 * Ties the workspace repository to the app: it registers a role resolver with the access gate,
 * adds the workspace, project, collection, member and presence routes, and runs the periodic purge
 * in one transaction. Route handlers use requireRole inside their transaction for role checks and
 * notifyOthers afterwards, which looks up members of the touched workspaces, drops the actor and
 * publishes a "workspace_updated" event listing the workspace ids.
 */
#include "workspaces/workspaces_group.hpp"

#include "app.hpp"
#include "util/clock.hpp"

namespace nodara::svc {

// Opens its own connection per call; any scope other than Workspace is treated as a project id.
std::optional<WorkspaceRole> WorkspaceRoles::roleOf(const std::string& userId, ScopeKind scope, const std::string& id) {
  std::optional<WorkspaceRole> role;
  db_.withConnection([&](Connection& c) {
    role = scope == ScopeKind::Workspace ? wsdb::roleIn(c, userId, id) : wsdb::roleForProject(c, userId, id);
  });
  return role;
}

WorkspacesGroup::WorkspacesGroup(App& a) : app(a) {
  // The resolver holds only the database reference, so it can be shared with the access gate.
  app.access.setWorkspaceRoles(std::make_shared<WorkspaceRoles>(app.db));
}

void WorkspacesGroup::addRoutes(Router& r) {
  addWorkspaceRoutes(r, *this);
  addProjectRoutes(r, *this);
  addCollectionRoutes(r, *this);
  addMemberRoutes(r, *this);
  addPresenceRoutes(r, *this);
}

void WorkspacesGroup::purge(std::int64_t now) {
  // One transaction, so either all of the purge statements apply or none do.
  app.db.transaction([&](Connection& c) { wsdb::purge(c, now); });
}

// The set removes users who are members of several of the given workspaces.
std::set<std::string> WorkspacesGroup::membersOf(const std::set<std::string>& workspaceIds) {
  std::set<std::string> users;
  app.db.withConnection([&](Connection& c) {
    for (const auto& id : workspaceIds) {
      for (auto& u : wsdb::memberIds(c, id)) users.insert(std::move(u));
    }
  });
  return users;
}

void WorkspacesGroup::publishTo(const std::set<std::string>& userIds, const std::string& actorId,
                                const std::string& name, const std::string& data) {
  std::vector<std::string> audience;
  for (const auto& u : userIds) {
    if (u != actorId) audience.push_back(u);
  }
  // Nothing is published when the actor was the only recipient.
  if (audience.empty()) return;
  app.hub.publish(name, data, Audience::members(std::move(audience)));
}

void WorkspacesGroup::notifyOthers(const std::set<std::string>& workspaceIds, const std::string& actorId,
                                   const std::vector<std::string>& alsoTell) {
  auto users = membersOf(workspaceIds);
  users.insert(alsoTell.begin(), alsoTell.end());
  json ids = json::array();
  for (const auto& id : workspaceIds) ids.push_back(id);
  // The payload is {"workspaceIds":[...]} with ids in set order.
  publishTo(users, actorId, "workspace_updated", json{{"workspaceIds", ids}}.dump());
}

void notFound(const std::string& what) { throw ApiError::message(404, what + " not found."); }

// Goes through roleIn, so a deleted workspace answers 403 as if the caller were not a member.
WorkspaceRole requireRole(Connection& c, const std::string& userId, const std::string& workspaceId,
                          WorkspaceRole minRole) {
  auto role = wsdb::roleIn(c, userId, workspaceId);
  if (!role) throw ApiError::message(403, "You are not a member of this workspace.");
  // Compares by the enum's ordering; the message names the owner only when Owner was required.
  if (*role < minRole) {
    throw ApiError::message(403, minRole == WorkspaceRole::Owner ? "Only the workspace owner can do this."
                                                                 : "Only a workspace owner or admin can do this.");
  }
  return *role;
}

std::unique_ptr<Group> makeWorkspacesGroup(App& app) { return std::make_unique<WorkspacesGroup>(app); }

}  // namespace nodara::svc
