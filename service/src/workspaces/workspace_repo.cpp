/*
 * Reads and writes the workspace, membership, project and collection tables through a
 * caller-supplied Connection, so each function runs inside whatever transaction the caller opened.
 * Deletes are soft: rows get is_deleted = 1, a deleted_at time and data reset to '{}', and they
 * stay listed as tombstones until purge removes them after kTombstoneKeepMs. Ordering is per user:
 * workspace_members.position orders a user's workspaces and project_positions can override a
 * project's shared position. listForUser and workspaceForUser build the sync JSON by hand from
 * these rows, and moveProject records departures so listForUser can show a tombstone where a
 * project left.
 */
#include "workspaces/workspace_repo.hpp"

#include <unordered_map>

#include "workspaces/records.hpp"

namespace nodara::svc {

// Matching is exact and case-sensitive, so "owner" or " Owner" gives nullopt.
std::optional<WorkspaceRole> parseWorkspaceRole(const std::string& text) {
  if (text == "Owner") return WorkspaceRole::Owner;
  if (text == "Admin") return WorkspaceRole::Admin;
  if (text == "Member") return WorkspaceRole::Member;
  return std::nullopt;
}

// The default branch covers Member and any other enum value, so the function always returns one of
// the three stored strings.
const char* roleText(WorkspaceRole role) {
  switch (role) {
    case WorkspaceRole::Owner: return "Owner";
    case WorkspaceRole::Admin: return "Admin";
    default: return "Member";
  }
}

namespace wsdb {
namespace {

// Only the first row is read; no row, or a role string that parseWorkspaceRole rejects, both give
// nullopt, which callers treat as not a member.
std::optional<WorkspaceRole> roleFrom(const Result& r) {
  if (r.empty()) return std::nullopt;
  return parseWorkspaceRole(r.rows[0].text(0));
}

// Expects the columns in the order id, workspace id, data, is_deleted; the workspace, project and
// collection queries all select in that order.
std::optional<StoredRecord> recordFrom(const Result& r) {
  if (r.empty()) return std::nullopt;
  const auto& row = r.rows[0];
  StoredRecord s;
  s.id = row.text(0);
  s.workspaceId = row.text(1);
  s.data = row.text(2);
  s.isDeleted = row.boolean(3);
  return s;
}

std::string flag(bool b) { return b ? "true" : "false"; }

}  // namespace

// A membership in a soft-deleted workspace gives nullopt, so tombstoned workspaces grant no role.
std::optional<WorkspaceRole> roleIn(Connection& c, const std::string& userId, const std::string& workspaceId) {
  return roleFrom(c.exec("SELECT m.role FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id "
                         "WHERE m.workspace_id = $1 AND m.user_id = $2 AND w.is_deleted = 0",
                         {workspaceId, userId}));
}

// Takes the role from the project's current workspace; a deleted project or a deleted workspace
// both give nullopt.
std::optional<WorkspaceRole> roleForProject(Connection& c, const std::string& userId, const std::string& projectId) {
  return roleFrom(c.exec("SELECT m.role FROM projects p JOIN workspaces w ON w.id = p.workspace_id "
                         "JOIN workspace_members m ON m.workspace_id = p.workspace_id AND m.user_id = $2 "
                         "WHERE p.id = $1 AND p.is_deleted = 0 AND w.is_deleted = 0",
                         {projectId, userId}));
}

// Selecting id twice fills workspaceId with the workspace's own id; columns 4 and 5 are read only
// when a row was found.
std::optional<StoredRecord> workspace(Connection& c, const std::string& id) {
  auto r = c.exec("SELECT id, id, data, is_deleted, owner_id, is_shared FROM workspaces WHERE id = $1", {id});
  auto s = recordFrom(r);
  if (s) {
    s->ownerId = r.rows[0].text(4);
    s->isShared = r.rows[0].boolean(5);
  }
  return s;
}

std::optional<StoredRecord> project(Connection& c, const std::string& id) {
  return recordFrom(c.exec("SELECT id, workspace_id, data, is_deleted FROM projects WHERE id = $1", {id}));
}

std::optional<StoredRecord> collection(Connection& c, const std::string& id) {
  return recordFrom(c.exec("SELECT id, workspace_id, data, is_deleted FROM collections WHERE id = $1", {id}));
}

// Also makes the creator a member with role 'Owner' at the given position, so roleIn finds them
// straight after creation.
void insertWorkspace(Connection& c, const std::string& id, const std::string& ownerId, const std::string& data,
                     std::int64_t position, std::int64_t now) {
  c.exec("INSERT INTO workspaces (id, owner_id, data, updated_at) VALUES ($1, $2, $3, $4)", {id, ownerId, data, now});
  c.exec("INSERT INTO workspace_members (workspace_id, user_id, role, position, joined_at) VALUES ($1, $2, 'Owner', $3, $4)",
         {id, ownerId, position, now});
}

void updateWorkspaceData(Connection& c, const std::string& id, const std::string& data, std::int64_t now) {
  c.exec("UPDATE workspaces SET data = $2, updated_at = $3 WHERE id = $1", {id, data, now});
}

void setShared(Connection& c, const std::string& id, bool shared, std::int64_t now) {
  // The flag is stored as an integer, 1 for true and 0 for false.
  c.exec("UPDATE workspaces SET is_shared = $2, updated_at = $3 WHERE id = $1", {id, std::int64_t{shared}, now});
}

// Member rows are left in place so the former members can still be found for notifications and the
// listing keeps showing them the tombstone.
void deleteWorkspace(Connection& c, const std::string& id, std::int64_t now) {
  c.exec("UPDATE workspaces SET is_deleted = 1, deleted_at = $2, updated_at = $2, data = '{}' WHERE id = $1", {id, now});
  // The is_deleted = 0 filter keeps the deleted_at of children deleted earlier, so their own keep
  // time is not restarted.
  c.exec("UPDATE projects SET is_deleted = 1, deleted_at = $2, updated_at = $2, data = '{}' "
         "WHERE workspace_id = $1 AND is_deleted = 0",
         {id, now});
  c.exec("UPDATE collections SET is_deleted = 1, deleted_at = $2, updated_at = $2, data = '{}' "
         "WHERE workspace_id = $1 AND is_deleted = 0",
         {id, now});
  // Codes, invitations and departure marks are removed outright rather than tombstoned.
  c.exec("DELETE FROM workspace_invite_codes WHERE workspace_id = $1", {id});
  c.exec("DELETE FROM workspace_invitations WHERE workspace_id = $1", {id});
  c.exec("DELETE FROM project_departures WHERE workspace_id = $1", {id});
}

void setMemberPosition(Connection& c, const std::string& workspaceId, const std::string& userId, std::int64_t position) {
  c.exec("UPDATE workspace_members SET position = $3 WHERE workspace_id = $1 AND user_id = $2",
         {workspaceId, userId, position});
}

// The LEFT JOIN keeps members with no users row; COALESCE gives them empty name, alias and avatar.
// Order is by join time, ties broken by user id.
std::vector<MemberInfo> members(Connection& c, const std::string& workspaceId) {
  auto r = c.exec("SELECT m.user_id, COALESCE(u.name, ''), COALESCE(u.alias, ''), COALESCE(u.avatar_url, ''), m.role "
                  "FROM workspace_members m LEFT JOIN users u ON u.id = m.user_id WHERE m.workspace_id = $1 "
                  "ORDER BY m.joined_at, m.user_id",
                  {workspaceId});
  std::vector<MemberInfo> out;
  for (const auto& row : r.rows) {
    // A stored role that does not parse is shown as Member rather than failing the whole list.
    MemberInfo m{row.text(0), row.text(1), row.text(2), row.text(3),
                 parseWorkspaceRole(row.text(4)).value_or(WorkspaceRole::Member)};
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> memberIds(Connection& c, const std::string& workspaceId) {
  std::vector<std::string> out;
  for (const auto& row : c.exec("SELECT user_id FROM workspace_members WHERE workspace_id = $1", {workspaceId}).rows) {
    out.push_back(row.text(0));
  }
  return out;
}

std::optional<WorkspaceRole> memberRole(Connection& c, const std::string& workspaceId, const std::string& userId) {
  return roleFrom(
      c.exec("SELECT role FROM workspace_members WHERE workspace_id = $1 AND user_id = $2", {workspaceId, userId}));
}

// The position counts over every workspace the user belongs to, not just this one, so the new
// workspace lands at the end of their list.
bool addMember(Connection& c, const std::string& workspaceId, const std::string& userId, WorkspaceRole role,
               std::int64_t now) {
  // For a user at positions 0, 1 and 4 this gives 5; for a user with no memberships MAX is null,
  // so -1 + 1 gives 0.
  auto next = c.exec("SELECT COALESCE(MAX(position), -1) + 1 FROM workspace_members WHERE user_id = $1", {userId});
  auto r = c.exec("INSERT INTO workspace_members (workspace_id, user_id, role, position, joined_at) "
                  "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (workspace_id, user_id) DO NOTHING",
                  {workspaceId, userId, std::string(roleText(role)), next.rows.at(0).integer(0), now});
  // An existing (workspace_id, user_id) row makes the insert do nothing, so affected is 0 and the
  // answer is false; the existing role is kept.
  return r.affected > 0;
}

void setMemberRole(Connection& c, const std::string& workspaceId, const std::string& userId, WorkspaceRole role) {
  c.exec("UPDATE workspace_members SET role = $3 WHERE workspace_id = $1 AND user_id = $2",
         {workspaceId, userId, std::string(roleText(role))});
}

// Also drops this user's personal project order for every project of the workspace, deleted ones
// included.
void removeMember(Connection& c, const std::string& workspaceId, const std::string& userId) {
  c.exec("DELETE FROM workspace_members WHERE workspace_id = $1 AND user_id = $2", {workspaceId, userId});
  c.exec("DELETE FROM project_positions WHERE user_id = $1 AND project_id IN "
         "(SELECT id FROM projects WHERE workspace_id = $2)",
         {userId, workspaceId});
}

void insertProject(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                   std::int64_t position, std::int64_t now) {
  c.exec("INSERT INTO projects (id, workspace_id, data, position, updated_at) VALUES ($1, $2, $3, $4, $5)",
         {id, workspaceId, data, position, now});
}

void updateProjectData(Connection& c, const std::string& id, const std::string& data, std::int64_t now) {
  c.exec("UPDATE projects SET data = $2, updated_at = $3 WHERE id = $1", {id, data, now});
}

// The departure in the old workspace is upserted with the newer time; any departure already
// recorded for the target is deleted, so a project moved back is not shown as gone there.
void moveProject(Connection& c, const std::string& id, const std::string& from, const std::string& to, std::int64_t now) {
  c.exec("UPDATE projects SET workspace_id = $2, updated_at = $3 WHERE id = $1", {id, to, now});
  c.exec("INSERT INTO project_departures (project_id, workspace_id, departed_at) VALUES ($1, $2, $3) "
         "ON CONFLICT (workspace_id, project_id) DO UPDATE SET departed_at = excluded.departed_at",
         {id, from, now});
  c.exec("DELETE FROM project_departures WHERE project_id = $1 AND workspace_id = $2", {id, to});
}

void setProjectPosition(Connection& c, const std::string& userId, const std::string& projectId, std::int64_t position) {
  c.exec("INSERT INTO project_positions (user_id, project_id, position) VALUES ($1, $2, $3) "
         "ON CONFLICT (user_id, project_id) DO UPDATE SET position = excluded.position",
         {userId, projectId, position});
}

// Every user's personal order for the project is removed, while the project row stays as a
// tombstone.
void deleteProject(Connection& c, const std::string& id, std::int64_t now) {
  c.exec("UPDATE projects SET is_deleted = 1, deleted_at = $2, updated_at = $2, data = '{}' WHERE id = $1", {id, now});
  c.exec("DELETE FROM project_positions WHERE project_id = $1", {id});
}

void insertCollection(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                      std::int64_t now) {
  c.exec("INSERT INTO collections (id, workspace_id, data, updated_at) VALUES ($1, $2, $3, $4)",
         {id, workspaceId, data, now});
}

// Can change the workspace_id, but unlike moveProject it leaves no departure mark.
void updateCollection(Connection& c, const std::string& id, const std::string& workspaceId, const std::string& data,
                      std::int64_t now) {
  c.exec("UPDATE collections SET workspace_id = $2, data = $3, updated_at = $4 WHERE id = $1",
         {id, workspaceId, data, now});
}

void deleteCollection(Connection& c, const std::string& id, std::int64_t now) {
  c.exec("UPDATE collections SET is_deleted = 1, deleted_at = $2, updated_at = $2, data = '{}' WHERE id = $1", {id, now});
}

namespace {

// Column offsets from first follow kWorkspaceColumns; the extra fields and the stored data text
// are handed to spliceObject, and isDeleted is added only when set.
std::string workspaceText(const Row& row, std::size_t first) {
  // id, owner_id, data, is_shared, is_deleted, role, position, member count
  std::string extra = "\"id\":" + jsonText(row.text(first)) + ",\"ownerId\":" + jsonText(row.text(first + 1)) +
                      ",\"isShared\":" + flag(row.boolean(first + 3)) + ",\"role\":" + jsonText(row.text(first + 5)) +
                      ",\"order\":" + std::to_string(row.integer(first + 6)) +
                      ",\"memberCount\":" + std::to_string(row.integer(first + 7));
  if (row.boolean(first + 4)) extra += ",\"isDeleted\":true";
  return spliceObject(row.text(first + 2), extra);
}

// The column order here must stay in step with the offsets workspaceText reads. The subquery
// counts every member row, so a tombstoned workspace keeps its count.
constexpr const char* kWorkspaceColumns =
    "w.id, w.owner_id, w.data, w.is_shared, w.is_deleted, m.role, m.position, "
    "(SELECT COUNT(*) FROM workspace_members c WHERE c.workspace_id = w.id)";

}  // namespace

// The deleted flag is not filtered, so a member still gets a tombstoned workspace; a non-member
// gets the JSON text null.
std::string workspaceForUser(Connection& c, const std::string& userId, const std::string& workspaceId) {
  auto r = c.exec(std::string("SELECT ") + kWorkspaceColumns +
                      " FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id "
                      "WHERE m.user_id = $1 AND m.workspace_id = $2",
                  {userId, workspaceId});
  if (r.empty()) return "null";
  return workspaceText(r.rows[0], 0);
}

// Workspaces come first and fix the output order; projects, departures and collections are then
// attached through index, which maps a workspace id to its entry.
std::string listForUser(Connection& c, const std::string& userId) {
  struct Entry {
    std::string workspace;
    std::string projects;
    std::string collections;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;

  auto ws = c.exec(std::string("SELECT ") + kWorkspaceColumns +
                       " FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id "
                       "WHERE m.user_id = $1 ORDER BY m.position, w.id",
                   {userId});
  entries.reserve(ws.rows.size());
  for (const auto& row : ws.rows) {
    // The id is column 0 of kWorkspaceColumns.
    index.emplace(row.text(0), entries.size());
    entries.push_back({workspaceText(row, 0), {}, {}});
  }
  auto append = [](std::string& list, const std::string& item) {
    if (!list.empty()) list += ',';
    list += item;
  };

  // A per-user order from project_positions wins over the project's shared position. Deleted
  // projects are included so they go out as tombstones.
  auto projects = c.exec("SELECT p.id, p.workspace_id, p.data, COALESCE(pp.position, p.position), p.is_deleted "
                         "FROM workspace_members m JOIN projects p ON p.workspace_id = m.workspace_id "
                         "LEFT JOIN project_positions pp ON pp.user_id = m.user_id AND pp.project_id = p.id "
                         "WHERE m.user_id = $1",
                         {userId});
  for (const auto& row : projects.rows) {
    auto at = index.find(row.text(1));
    // Skips rows whose workspace produced no entry.
    if (at == index.end()) continue;
    std::string extra = "\"id\":" + jsonText(row.text(0)) + ",\"workspaceId\":" + jsonText(row.text(1)) +
                        ",\"order\":" + std::to_string(row.integer(3));
    if (row.boolean(4)) extra += ",\"isDeleted\":true";
    append(entries[at->second].projects, spliceObject(row.text(2), extra));
  }

  // A project moved to a workspace this user cannot see leaves a tombstone in the one it left.
  auto departed = c.exec("SELECT d.project_id, d.workspace_id FROM workspace_members m "
                         "JOIN project_departures d ON d.workspace_id = m.workspace_id WHERE m.user_id = $1 "
                         "AND NOT EXISTS (SELECT 1 FROM projects p JOIN workspace_members m2 "
                         "ON m2.workspace_id = p.workspace_id AND m2.user_id = $1 WHERE p.id = d.project_id)",
                         {userId});
  // A departure is reported only when the project is not in any workspace this user belongs to;
  // otherwise the project already appears under its new workspace.
  for (const auto& row : departed.rows) {
    auto at = index.find(row.text(1));
    if (at == index.end()) continue;
    append(entries[at->second].projects, "{\"id\":" + jsonText(row.text(0)) + ",\"workspaceId\":" +
                                             jsonText(row.text(1)) + ",\"isDeleted\":true}");
  }

  auto collections = c.exec("SELECT k.id, k.workspace_id, k.data, k.is_deleted FROM workspace_members m "
                            "JOIN collections k ON k.workspace_id = m.workspace_id WHERE m.user_id = $1",
                            {userId});
  for (const auto& row : collections.rows) {
    auto at = index.find(row.text(1));
    if (at == index.end()) continue;
    std::string extra = "\"id\":" + jsonText(row.text(0)) + ",\"workspaceId\":" + jsonText(row.text(1));
    if (row.boolean(3)) extra += ",\"isDeleted\":true";
    append(entries[at->second].collections, spliceObject(row.text(2), extra));
  }

  // Output shape: [{"workspace":{...},"projects":[...],"collections":[...]}, ...]; the item lists
  // are already comma-joined by append.
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += "{\"workspace\":" + entries[i].workspace + ",\"projects\":[" + entries[i].projects +
           "],\"collections\":[" + entries[i].collections + "]}";
  }
  out += ']';
  return out;
}

void purge(Connection& c, std::int64_t now) {
  // kTombstoneKeepMs is 180 days, 15,552,000,000 ms, so only tombstones deleted before now minus
  // that go.
  const std::int64_t cutoff = now - kTombstoneKeepMs;
  // Member rows go first, while the workspace rows that select them still exist.
  c.exec("DELETE FROM workspace_members WHERE workspace_id IN "
         "(SELECT id FROM workspaces WHERE is_deleted = 1 AND deleted_at < $1)",
         {cutoff});
  c.exec("DELETE FROM workspaces WHERE is_deleted = 1 AND deleted_at < $1", {cutoff});
  c.exec("DELETE FROM projects WHERE is_deleted = 1 AND deleted_at < $1", {cutoff});
  c.exec("DELETE FROM collections WHERE is_deleted = 1 AND deleted_at < $1", {cutoff});
  // Positions are kept only for project rows that still exist; with the project deletes above this
  // removes the orders of purged projects.
  c.exec("DELETE FROM project_positions WHERE NOT EXISTS (SELECT 1 FROM projects p WHERE p.id = project_positions.project_id)");
  c.exec("DELETE FROM project_departures WHERE departed_at < $1", {cutoff});
  c.exec("DELETE FROM workspace_invite_codes WHERE expires_at < $1", {now});
  // Invitations are kept for 30 days, 2,592,000,000 ms.
  c.exec("DELETE FROM workspace_invitations WHERE created_at < $1", {now - 30LL * 24 * 3'600'000});
  // Presence rows not updated for 24 hours are dropped.
  c.exec("DELETE FROM presence WHERE updated_at < $1", {now - 24LL * 3'600'000});
}

}  // namespace wsdb
}  // namespace nodara::svc
