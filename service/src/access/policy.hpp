#pragma once
// Who may call a route. Every route is registered with one of these and the
// router checks it before the handler runs, so handlers never repeat the checks.
#include <optional>
#include <string>

namespace nodara::svc {

// Global staff roles, lowest first; "user" has no rank.
enum class StaffRank { None = 0, Moderator = 1, Supervisor = 2, Admin = 3, Owner = 4 };
StaffRank staffRankOf(const std::string& globalRole);
const char* staffRankName(StaffRank r);

// A member's role in one workspace, lowest first.
enum class WorkspaceRole { Member = 1, Admin = 2, Owner = 3 };
const char* workspaceRoleName(WorkspaceRole r);

// Which kind of id a workspace-scoped route carries in its path.
enum class ScopeKind { Workspace, Project };

struct Policy {
  enum class Kind { Public, SignedIn, Staff, Workspace };

  Kind kind = Kind::Public;
  bool notSuspended = false;
  StaffRank minRank = StaffRank::None;
  WorkspaceRole minRole = WorkspaceRole::Member;
  ScopeKind scope = ScopeKind::Workspace;
  std::string idParam;  // the path parameter holding the workspace or project id

  // Anyone, without a session.
  static Policy anyone();
  // A valid session of an existing account (suspended accounts included: they may read their own data).
  static Policy signedIn();
  // A valid session of an account that is not suspended.
  static Policy active();
  // Active staff of at least this rank.
  static Policy staff(StaffRank minRank);
  // An active member of the workspace named by the path parameter, with at least this role.
  static Policy workspace(WorkspaceRole minRole, std::string idParam);
  // The same, for the workspace that owns the project named by the path parameter.
  static Policy project(WorkspaceRole minRole, std::string idParam);

  bool needsSession() const { return kind != Kind::Public; }
  // "public", "signed-in", "not-suspended", "staff:admin", "workspace:member:{workspaceId}", ...
  std::string describe() const;
};

}  // namespace nodara::svc
