/*
 * Maps global role strings to staff ranks and back, names workspace roles, and builds route
 * policies by layering each factory on the one below. For example, active starts from signedIn,
 * staff and workspace start from active, and project starts from workspace. describe then renders
 * any policy as short text.
 */
#include "access/policy.hpp"

namespace nodara::svc {

// Any other string, the empty one included, gives None.
StaffRank staffRankOf(const std::string& role) {
  if (role == "owner") return StaffRank::Owner;
  if (role == "admin") return StaffRank::Admin;
  if (role == "supervisor") return StaffRank::Supervisor;
  if (role == "moderator") return StaffRank::Moderator;
  return StaffRank::None;
}

const char* staffRankName(StaffRank r) {
  switch (r) {
    case StaffRank::Owner: return "owner";
    case StaffRank::Admin: return "admin";
    case StaffRank::Supervisor: return "supervisor";
    case StaffRank::Moderator: return "moderator";
    default: return "user";
  }
}

const char* workspaceRoleName(WorkspaceRole r) {
  switch (r) {
    case WorkspaceRole::Owner: return "owner";
    case WorkspaceRole::Admin: return "admin";
    default: return "member";
  }
}

Policy Policy::anyone() { return Policy{}; }

Policy Policy::signedIn() {
  Policy p;
  p.kind = Kind::SignedIn;
  return p;
}

Policy Policy::active() {
  Policy p = signedIn();
  p.notSuspended = true;
  return p;
}

Policy Policy::staff(StaffRank minRank) {
  Policy p = active();
  p.kind = Kind::Staff;
  // None is raised to Moderator, the lowest staff rank, so a staff policy always names a real
  // rank: staff(StaffRank::None) describes as staff:moderator.
  p.minRank = minRank == StaffRank::None ? StaffRank::Moderator : minRank;
  return p;
}

Policy Policy::workspace(WorkspaceRole minRole, std::string idParam) {
  Policy p = active();
  p.kind = Kind::Workspace;
  p.minRole = minRole;
  p.scope = ScopeKind::Workspace;
  p.idParam = std::move(idParam);
  return p;
}

Policy Policy::project(WorkspaceRole minRole, std::string idParam) {
  Policy p = workspace(minRole, std::move(idParam));
  // Only the scope differs from a workspace policy, and the id parameter then names a project.
  p.scope = ScopeKind::Project;
  return p;
}

std::string Policy::describe() const {
  switch (kind) {
    case Kind::Public: return "public";
    case Kind::SignedIn: return notSuspended ? "not-suspended" : "signed-in";
    case Kind::Staff: return std::string("staff:") + staffRankName(minRank);
    case Kind::Workspace:
      return std::string(scope == ScopeKind::Project ? "project:" : "workspace:") + workspaceRoleName(minRole) + ":{" +
             idParam + "}";
  }
  return "public";
}

}  // namespace nodara::svc
