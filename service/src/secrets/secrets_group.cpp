// Team secrets of a project. Values never reach the service: the sharing device seals one
// envelope per member with that member's public key, and each member reads only their own.
// Envelopes are stored as given and never written to the log.
#include "secrets/secrets_group.hpp"

#include <set>

#include "app.hpp"
#include "util/clock.hpp"
#include "workspaces/workspace_repo.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

constexpr std::size_t kMaxKeyName = 256;
constexpr std::size_t kMaxEnvelope = 64 * 1024;  // a hybrid envelope of a long certificate fits

struct ProjectScope {
  std::string workspaceId;
  WorkspaceRole role;
};

// The caller's role in the live workspace that owns the live project (the route's policy has
// already said they are a member; this reads it again inside the transaction).
ProjectScope scopeOf(Connection& c, const std::string& userId, const std::string& projectId) {
  auto project = wsdb::project(c, projectId);
  auto role = wsdb::roleForProject(c, userId, projectId);
  if (!project || project->isDeleted || !role) throw ApiError::message(403, "You are not a member of this project.");
  return {project->workspaceId, *role};
}

// The project's envelopes addressed to users who are no longer members of its workspace.
void dropFormerMembers(Connection& c, const std::string& projectId, const std::string& workspaceId) {
  c.exec(
      "DELETE FROM project_secret_envelopes WHERE project_id = $1 AND user_id NOT IN "
      "(SELECT user_id FROM workspace_members WHERE workspace_id = $2)",
      {projectId, workspaceId});
}

class SecretsGroup final : public Group {
public:
  explicit SecretsGroup(App& app) : app_(app) {}

  void addRoutes(Router& r) override {
    r.add(V::get, "/api/project/{projectId}/secrets/members-public-keys",
          Policy::project(WorkspaceRole::Member, "projectId"), Work::Blocking,
          [this](Request& req) { return membersPublicKeys(req); });
    r.add(V::get, "/api/project/{projectId}/secrets", Policy::project(WorkspaceRole::Member, "projectId"),
          Work::Blocking, [this](Request& req) { return mySecrets(req); });
    r.add(V::post, "/api/project/{projectId}/secrets", Policy::project(WorkspaceRole::Member, "projectId"),
          Work::Blocking, [this](Request& req) { return store(req); });
  }

  // Envelopes of former members and of deleted projects go.
  void purge(std::int64_t /*nowMs*/) override {
    app_.db.transaction([](Connection& c) {
      c.exec(
          "DELETE FROM project_secret_envelopes WHERE NOT EXISTS (SELECT 1 FROM projects p JOIN workspace_members m "
          "ON m.workspace_id = p.workspace_id WHERE p.id = project_secret_envelopes.project_id AND p.is_deleted = 0 "
          "AND m.user_id = project_secret_envelopes.user_id)");
      c.exec(
          "DELETE FROM project_secrets WHERE NOT EXISTS (SELECT 1 FROM project_secret_envelopes e WHERE "
          "e.project_id = project_secrets.project_id AND e.key_name = project_secrets.key_name)");
    });
  }

private:
  Response membersPublicKeys(Request& req) {
    const auto& me = caller(req);
    const auto projectId = req.params.at("projectId");
    json list = json::array();
    app_.db.transaction([&](Connection& c) {
      auto scope = scopeOf(c, me.id, projectId);
      auto rows = c.exec(
          "SELECT m.user_id, u.public_key FROM workspace_members m JOIN users u ON u.id = m.user_id "
          "WHERE m.workspace_id = $1 ORDER BY m.joined_at, m.user_id",
          {scope.workspaceId});
      for (const auto& row : rows.rows) {
        json member = {{"userId", row.text(0)}};
        if (row[1] && !row[1]->empty()) member["publicKey"] = *row[1];
        list.push_back(std::move(member));
      }
    });
    return Response::json(200, list);
  }

  Response mySecrets(Request& req) {
    const auto& me = caller(req);
    const auto projectId = req.params.at("projectId");
    json list = json::array();
    app_.db.transaction([&](Connection& c) {
      auto scope = scopeOf(c, me.id, projectId);
      // Only what was sealed for them since they joined: a member who left and came back does
      // not get the envelopes of their earlier membership.
      auto rows = c.exec(
          "SELECT s.key_name, e.payload, s.updated_at FROM project_secrets s JOIN project_secret_envelopes e "
          "ON e.project_id = s.project_id AND e.key_name = s.key_name "
          "JOIN workspace_members m ON m.workspace_id = $3 AND m.user_id = e.user_id "
          "WHERE s.project_id = $1 AND e.user_id = $2 AND e.stored_at >= m.joined_at ORDER BY s.key_name",
          {projectId, me.id, scope.workspaceId});
      for (const auto& row : rows.rows) {
        list.push_back({{"keyName", row.text(0)}, {"encryptedPayload", row.text(1)}, {"createdAt", row.integer(2)}});
      }
    });
    return Response::json(200, list);
  }

  Response store(Request& req) {
    const auto& me = caller(req);
    const auto projectId = req.params.at("projectId");
    auto body = jsonBody(req);
    auto keyName = requireString(body, "keyName");
    if (keyName.empty() || keyName.size() > kMaxKeyName) {
      throw ApiError::field(400, "keyName", "The key name must be 1 to 256 characters.");
    }
    auto payloads = body.find("memberPayloads");
    if (payloads == body.end() || !payloads->is_object() || payloads->empty()) {
      throw ApiError::field(400, "memberPayloads", "memberPayloads must map member ids to envelopes.");
    }
    for (const auto& [userId, envelope] : payloads->items()) {
      if (!envelope.is_string() || envelope.get_ref<const std::string&>().empty() ||
          envelope.get_ref<const std::string&>().size() > kMaxEnvelope) {
        throw ApiError::field(400, "memberPayloads", "Each envelope must be a text of at most 64 KiB.");
      }
    }

    const auto now = nowMs();
    app_.db.transaction([&](Connection& c) {
      auto scope = scopeOf(c, me.id, projectId);
      auto members = wsdb::memberIds(c, scope.workspaceId);
      const std::set<std::string> memberSet(members.begin(), members.end());
      for (const auto& [userId, envelope] : payloads->items()) {
        if (!memberSet.count(userId)) {
          throw ApiError::message(400, "Envelopes can only be addressed to members of this project's workspace.");
        }
      }
      auto existing = c.exec("SELECT uploader_id FROM project_secrets WHERE project_id = $1 AND key_name = $2",
                             {projectId, keyName});
      if (!existing.empty()) {
        const bool mayReplace = existing.rows[0].text(0) == me.id || scope.role >= WorkspaceRole::Admin;
        if (!mayReplace) {
          throw ApiError::message(403, "Only the member who added this secret or a workspace admin may replace it.");
        }
        c.exec("UPDATE project_secrets SET updated_at = $3 WHERE project_id = $1 AND key_name = $2",
               {projectId, keyName, now});
        // A replaced value replaces every copy: a member left out must not keep the old one.
        c.exec("DELETE FROM project_secret_envelopes WHERE project_id = $1 AND key_name = $2", {projectId, keyName});
      } else {
        c.exec(
            "INSERT INTO project_secrets (project_id, key_name, uploader_id, created_at, updated_at) "
            "VALUES ($1, $2, $3, $4, $4)",
            {projectId, keyName, me.id, now});
      }
      for (const auto& [userId, envelope] : payloads->items()) {
        c.exec(
            "INSERT INTO project_secret_envelopes (project_id, key_name, user_id, payload, stored_at) "
            "VALUES ($1, $2, $3, $4, $5)",
            {projectId, keyName, userId, envelope.get<std::string>(), now});
      }
      dropFormerMembers(c, projectId, scope.workspaceId);
    });
    return Response::json(200, {{"message", "Secret saved."}, {"keyName", keyName}});
  }

  App& app_;
};

}  // namespace

std::unique_ptr<Group> makeSecretsGroup(App& app) { return std::make_unique<SecretsGroup>(app); }

}  // namespace nodara::svc
