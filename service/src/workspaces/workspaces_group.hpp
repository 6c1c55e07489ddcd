#pragma once
// Workspaces with their members, projects and API-client collections; invitations and presence.
// The group also answers every route's workspace and project roles (WorkspaceRoles).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/access_gate.hpp"
#include "group.hpp"
#include "workspaces/workspace_repo.hpp"

namespace nodara::svc {

std::unique_ptr<Group> makeWorkspacesGroup(App& app);

// Roles from the membership tables: a member of a workspace that is not deleted, or of the
// workspace that owns a project that is not deleted.
class WorkspaceRoles final : public WorkspaceRoleResolver {
public:
  explicit WorkspaceRoles(Database& db) : db_(db) {}
  std::optional<WorkspaceRole> roleOf(const std::string& userId, ScopeKind scope, const std::string& id) override;

private:
  Database& db_;
};

class WorkspacesGroup final : public Group {
public:
  explicit WorkspacesGroup(App& app);
  void addRoutes(Router& r) override;
  void purge(std::int64_t nowMs) override;

  App& app;

  // Sends "workspace_updated" to every member of these workspaces (and to `alsoTell`) but the actor.
  void notifyOthers(const std::set<std::string>& workspaceIds, const std::string& actorId,
                    const std::vector<std::string>& alsoTell = {});
  // The members of these workspaces, read before a change that removes some of them.
  std::set<std::string> membersOf(const std::set<std::string>& workspaceIds);
  void publishTo(const std::set<std::string>& userIds, const std::string& actorId, const std::string& name,
                 const std::string& data);
};

// Inside a transaction: the caller's role, or 404/403 when the record is gone or not theirs.
// `what` names the record in the error ("Workspace", "Project", "Collection").
WorkspaceRole requireRole(Connection& c, const std::string& userId, const std::string& workspaceId,
                          WorkspaceRole minRole);
[[noreturn]] void notFound(const std::string& what);

void addWorkspaceRoutes(Router& r, WorkspacesGroup& g);
void addProjectRoutes(Router& r, WorkspacesGroup& g);
void addCollectionRoutes(Router& r, WorkspacesGroup& g);
void addMemberRoutes(Router& r, WorkspacesGroup& g);
void addPresenceRoutes(Router& r, WorkspacesGroup& g);

// The largest number of records one batch request may carry.
inline constexpr std::size_t kMaxBatch = 5000;

}  // namespace nodara::svc
