#pragma once
// Workspaces, members, projects and collections in the database. Every function that changes
// rows takes the transaction's connection, so a route's checks and writes happen together.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/policy.hpp"
#include "storage/database.hpp"

namespace nodara::svc {

// "Owner", "Admin", "Member"; anything else is absent.
std::optional<WorkspaceRole> parseWorkspaceRole(const std::string& text);
// The role as stored and answered: "Owner", "Admin" or "Member".
const char* roleText(WorkspaceRole role);

// How long a deleted workspace, project or collection stays listed as a tombstone.
inline constexpr std::int64_t kTombstoneKeepMs = 180LL * 24 * 3'600'000;

struct StoredRecord {
  std::string id;
  std::string workspaceId;  // for a workspace: its own id
  std::string ownerId;      // workspaces only
  std::string data;         // the stored JSON object
  bool isDeleted = false;
  bool isShared = false;    // workspaces only
};

struct MemberInfo {
  std::string userId;
  std::string name;
  std::string alias;
  std::string avatarUrl;
  WorkspaceRole role = WorkspaceRole::Member;
};

namespace wsdb {

// A member's role in a workspace that is not deleted.
std::optional<WorkspaceRole> roleIn(Connection& c, const std::string& userId, const std::string& workspaceId);
// A member's role in the live workspace of a live project.
std::optional<WorkspaceRole> roleForProject(Connection& c, const std::string& userId, const std::string& projectId);

std::optional<StoredRecord> workspace(Connection& c, const std::string& id);
std::optional<StoredRecord> project(Connection& c, const std::string& id);
std::optional<StoredRecord> collection(Connection& c, const std::string& id);

void insertWorkspace(Connection& c, const std::string& id, const std::string& ownerId, const std::string& data,
                     std::int64_t position, std::int64_t now);
void updateWorkspaceData(Connection& c, const std::string& id, const std::string& data, std::int64_t now);
void setShared(Connection& c, const std::string& id, bool shared, std::int64_t now);
// Tombstones the workspace with its projects and collections; drops its codes and invitations.
void deleteWorkspace(Connection& c, const std::string& id, std::int64_t now);

void setMemberPosition(Connection& c, const std::string& workspaceId, const std::string& userId, std::int64_t position);
std::vector<MemberInfo> members(Connection& c, const std::string& workspaceId);
std::vector<std::string> memberIds(Connection& c, const std::string& workspaceId);
std::optional<WorkspaceRole> memberRole(Connection& c, const std::string& workspaceId, const std::string& userId);
// Adds a member at the end of their sidebar; answers false when already a member.
bool addMember(Connection& c, const std::string& workspaceId, const std::string& userId, WorkspaceRole role,
               std::int64_t now);
void setMemberRole(Connection& c, const std::string& workspaceId, const std::string& userId, WorkspaceRole role);
void removeMember(Connection& c, const std::string& workspaceId, const std::string& userId);

void insertProject(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                   std::int64_t position, std::int64_t now);
void updateProjectData(Connection& c, const std::string& id, const std::string& data, std::int64_t now);
// Moves a project and leaves a departure mark in the old workspace.
void moveProject(Connection& c, const std::string& id, const std::string& from, const std::string& to, std::int64_t now);
void setProjectPosition(Connection& c, const std::string& userId, const std::string& projectId, std::int64_t position);
void deleteProject(Connection& c, const std::string& id, std::int64_t now);

void insertCollection(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                      std::int64_t now);
void updateCollection(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                      std::int64_t now);
void deleteCollection(Connection& c, const std::string& id, std::int64_t now);

// Everything the user's devices need: the user's workspaces (tombstones included) with their
// projects and collections, as the JSON list the sync reads.
std::string listForUser(Connection& c, const std::string& userId);
// One workspace as the given member sees it.
std::string workspaceForUser(Connection& c, const std::string& userId, const std::string& workspaceId);

// Drops tombstones older than the keep time, expired codes and stale presence.
void purge(Connection& c, std::int64_t now);

}  // namespace wsdb
}  // namespace nodara::svc
