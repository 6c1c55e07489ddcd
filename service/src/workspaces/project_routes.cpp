// Projects: create (single and batch), change, move between workspaces, per-member order, delete.
#include <set>

#include "app.hpp"
#include "util/clock.hpp"
#include "workspaces/records.hpp"
#include "workspaces/route_support.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

bool reservedId(const std::string& id) { return id == "batch"; }

// Creates a project in a workspace the caller may change; answers the workspace touched, or
// nothing when the id already names a project the caller may change (left as it is).
std::optional<std::string> createProject(Connection& c, const std::string& userId, const json& item, std::int64_t now) {
  if (!item.is_object()) throw ApiError::message(400, "Each project must be a JSON object.");
  auto id = checkedId(item, "id");
  if (reservedId(id)) throw ApiError::field(400, "id", "This id is reserved.");
  auto workspaceId = checkedId(item, "workspaceId");
  auto fields = projectFields(item);
  if (!fields.contains("name") || fields["name"].is_null()) throw ApiError::field(400, "name", "The name field is required.");
  auto order = optOrder(item).value_or(0);
  if (auto existing = wsdb::project(c, id)) {
    auto role = existing->isDeleted ? std::nullopt : wsdb::roleIn(c, userId, existing->workspaceId);
    if (!role || *role < WorkspaceRole::Admin) idTaken("project");
    return std::nullopt;
  }
  requireRole(c, userId, workspaceId, WorkspaceRole::Admin);
  json data = json::object();
  applyFields(data, fields);
  wsdb::insertProject(c, id, workspaceId, data.dump(), order, now);
  return workspaceId;
}

std::string projectText(Connection& c, const std::string& userId, const std::string& id) {
  auto r = c.exec("SELECT p.id, p.workspace_id, p.data, COALESCE(pp.position, p.position) FROM projects p "
                  "LEFT JOIN project_positions pp ON pp.project_id = p.id AND pp.user_id = $2 WHERE p.id = $1",
                  {id, userId});
  if (r.empty()) return "null";
  const auto& row = r.rows[0];
  return spliceObject(row.text(2), "\"id\":" + jsonText(row.text(0)) + ",\"workspaceId\":" + jsonText(row.text(1)) +
                                       ",\"order\":" + std::to_string(row.integer(3)));
}

}  // namespace

void addProjectRoutes(Router& r, WorkspacesGroup& g) {
  r.add(V::post, "/api/project", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    std::optional<std::string> touched;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      touched = createProject(c, u.id, body, nowMs());
      answer = projectText(c, u.id, body["id"].get<std::string>());
    });
    if (touched) g.notifyOthers({*touched}, u.id);
    return rawJsonAnswer(touched ? 201 : 200, std::move(answer));
  });

  r.add(V::post, "/api/project/batch", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto items = arrayBody(req, kMaxBatch);
    std::set<std::string> touched;
    writeTransaction(g.app.db, [&](Connection& c) {
      touched.clear();
      auto now = nowMs();
      for (const auto& item : items) {
        if (auto ws = createProject(c, u.id, item, now)) touched.insert(*ws);
      }
    });
    if (!touched.empty()) g.notifyOthers(touched, u.id);
    return Response::json(200, {{"saved", items.size()}});
  });

  r.add(V::put, "/api/project/batch", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto orders = orderMapBody(req, kMaxBatch);
    writeTransaction(g.app.db, [&](Connection& c) {
      for (auto& [id, v] : orders.items()) {
        auto order = optOrder(v);
        if (!order) throw ApiError::field(400, id, "Each entry must be {\"order\": number}.");
        auto p = wsdb::project(c, id);
        if (!p || p->isDeleted) notFound("Project");
        requireRole(c, u.id, p->workspaceId, WorkspaceRole::Member);
        wsdb::setProjectPosition(c, u.id, id, *order);
      }
    });
    return Response::json(200, {{"updated", orders.size()}});
  });

  // A partial change. The order is the caller's own; other fields and a move need an owner or
  // admin, a move in both workspaces.
  r.add(V::put, "/api/project/{id}", Policy::project(WorkspaceRole::Member, "id"), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    const auto id = req.params["id"];
    auto body = jsonBody(req);
    auto order = optOrder(body);
    auto fields = projectFields(body);
    if (fields.contains("name") && fields["name"].is_null()) throw ApiError::field(400, "name", "The name cannot be removed.");
    std::optional<std::string> target;
    if (body.contains("workspaceId") && !body["workspaceId"].is_null()) target = checkedId(body, "workspaceId");
    std::set<std::string> touched;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      touched.clear();
      auto p = wsdb::project(c, id);
      if (!p || p->isDeleted) notFound("Project");
      bool moving = target && *target != p->workspaceId;
      requireRole(c, u.id, p->workspaceId, fields.empty() && !moving ? WorkspaceRole::Member : WorkspaceRole::Admin);
      auto now = nowMs();
      if (moving) {
        requireRole(c, u.id, *target, WorkspaceRole::Admin);
        wsdb::moveProject(c, id, p->workspaceId, *target, now);
        touched.insert(p->workspaceId);
        touched.insert(*target);
      }
      if (!fields.empty()) {
        json data = json::parse(p->data, nullptr, false);
        applyFields(data, fields);
        wsdb::updateProjectData(c, id, data.dump(), now);
        touched.insert(moving ? *target : p->workspaceId);
      }
      if (order) wsdb::setProjectPosition(c, u.id, id, *order);
      answer = projectText(c, u.id, id);
    });
    if (!touched.empty()) g.notifyOthers(touched, u.id);
    return rawJsonAnswer(200, std::move(answer));
  });

  // Declared for any active user so an unknown or already deleted id answers 404 (the client
  // then drops its tombstone); the workspace role is checked on the project's workspace.
  r.add(V::delete_, "/api/project/{id}", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    const auto id = req.params["id"];
    std::string workspaceId;
    writeTransaction(g.app.db, [&](Connection& c) {
      auto p = wsdb::project(c, id);
      if (!p || p->isDeleted) notFound("Project");
      requireRole(c, u.id, p->workspaceId, WorkspaceRole::Admin);
      wsdb::deleteProject(c, id, nowMs());
      workspaceId = p->workspaceId;
    });
    g.notifyOthers({workspaceId}, u.id);
    return Response::json(200, {{"message", "Project deleted."}});
  });
}

}  // namespace nodara::svc
