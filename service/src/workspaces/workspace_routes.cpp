// Workspaces: the user's list, create (single and batch), change, per-member order, delete, leave.
#include "app.hpp"
#include "util/clock.hpp"
#include "workspaces/records.hpp"
#include "workspaces/route_support.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

// Path words under /api/workspace/ that a workspace id could never be reached by.
bool reservedId(const std::string& id) { return id == "my-workspaces" || id == "batch" || id == "join"; }

// Creates a workspace owned by the caller. An id already taken by a workspace the caller may
// change is left as it is (a repeated upload); any other taken id answers 409. Nobody else is a
// member of a new workspace, so nobody is told.
Creation createWorkspace(Connection& c, const std::string& userId, const json& item, std::int64_t now) {
  if (!item.is_object()) throw ApiError::message(400, "Each workspace must be a JSON object.");
  auto id = checkedId(item, "id");
  if (reservedId(id)) throw ApiError::field(400, "id", "This id is reserved.");
  auto fields = workspaceFields(item);
  if (!fields.contains("name") || fields["name"].is_null()) throw ApiError::field(400, "name", "The name field is required.");
  auto order = optOrder(item).value_or(0);
  if (auto existing = wsdb::workspace(c, id)) {
    auto role = wsdb::roleIn(c, userId, id);
    if (existing->isDeleted || !role || *role < WorkspaceRole::Admin) idTaken("workspace");
    return {};
  }
  json data = json::object();
  applyFields(data, fields);
  wsdb::insertWorkspace(c, id, userId, data.dump(), order, now);
  return {true, std::nullopt};
}

}  // namespace

void addWorkspaceRoutes(Router& r, WorkspacesGroup& g) {
  r.add(V::get, "/api/workspace/my-workspaces", Policy::signedIn(), Work::Blocking, [&g](Request& req) {
    std::string text;
    g.app.db.withConnection([&](Connection& c) { text = wsdb::listForUser(c, caller(req).id); });
    return rawJsonAnswer(200, std::move(text));
  });

  addCreateRoutes(r, g, "/api/workspace", createWorkspace, wsdb::workspaceForUser);

  addOrderBatchRoute(r, g, "/api/workspace", [](Connection& c, const std::string& userId, const std::string& id,
                                                std::int64_t order) {
    requireRole(c, userId, id, WorkspaceRole::Member);
    wsdb::setMemberPosition(c, id, userId, order);
  });

  // A partial change. The order is the caller's own; every other field needs an owner or admin.
  r.add(V::put, "/api/workspace/{id}", Policy::workspace(WorkspaceRole::Member, "id"), Work::Blocking,
        [&g](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"];
          auto body = jsonBody(req);
          auto order = optOrder(body);
          auto fields = workspaceFields(body);
          if (fields.contains("name") && fields["name"].is_null()) {
            throw ApiError::field(400, "name", "The name cannot be removed.");
          }
          std::string answer;
          writeTransaction(g.app.db, [&](Connection& c) {
            auto role = requireRole(c, u.id, id, WorkspaceRole::Member);
            if (!fields.empty()) {
              if (role < WorkspaceRole::Admin) requireRole(c, u.id, id, WorkspaceRole::Admin);
              auto w = wsdb::workspace(c, id);
              json data = json::parse(w->data, nullptr, false);
              applyFields(data, fields);
              wsdb::updateWorkspaceData(c, id, data.dump(), nowMs());
            }
            if (order) wsdb::setMemberPosition(c, id, u.id, *order);
            answer = wsdb::workspaceForUser(c, u.id, id);
          });
          if (!fields.empty()) g.notifyOthers({id}, u.id);
          return rawJsonAnswer(200, std::move(answer));
        });

  // Declared for any active user so that an id the service does not know (a workspace made and
  // deleted offline, or already deleted) answers 404 and the client can drop its tombstone.
  r.add(V::delete_, "/api/workspace/{id}", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    const auto id = req.params["id"];
    writeTransaction(g.app.db, [&](Connection& c) {
      auto w = wsdb::workspace(c, id);
      if (!w || w->isDeleted) notFound("Workspace");
      requireRole(c, u.id, id, WorkspaceRole::Owner);
      wsdb::deleteWorkspace(c, id, nowMs());
    });
    // Member rows stay with the tombstone, so the former members are still found.
    g.notifyOthers({id}, u.id);
    return Response::json(200, {{"message", "Workspace deleted."}});
  });

  r.add(V::delete_, "/api/workspace/{id}/leave", Policy::workspace(WorkspaceRole::Member, "id"), Work::Blocking,
        [&g](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"];
          writeTransaction(g.app.db, [&](Connection& c) {
            auto role = requireRole(c, u.id, id, WorkspaceRole::Member);
            if (role == WorkspaceRole::Owner) {
              throw ApiError::message(403, "The owner cannot leave the workspace; delete it instead.");
            }
            wsdb::removeMember(c, id, u.id);
          });
          g.notifyOthers({id}, u.id);
          return Response::json(200, {{"message", "You left the workspace."}});
        });
}

}  // namespace nodara::svc
