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

// "batch" is refused as a project id because /api/project/batch is taken by the batch create and
// order routes, so a project with that id could not be reached by PUT on its id.
bool reservedId(const std::string& id) { return id == "batch"; }

// Creates a project in a workspace the caller may change; an id that already names a project
// the caller may change is left as it is.
Creation createProject(Connection& c, const std::string& userId, const json& item, std::int64_t now) {
  if (!item.is_object()) throw ApiError::message(400, "Each project must be a JSON object.");
  auto id = checkedId(item, "id");
  if (reservedId(id)) throw ApiError::field(400, "id", "This id is reserved.");
  auto workspaceId = checkedId(item, "workspaceId");
  auto fields = projectFields(item);
  // All fields are checked before the existing-id test, so a repeated upload with bad fields still
  // gets 400.
  if (!fields.contains("name") || fields["name"].is_null()) throw ApiError::field(400, "name", "The name field is required.");
  auto order = optOrder(item).value_or(0);
  // An existing id never changes or moves the project: a live one in a workspace where the
  // caller's role is at least Admin answers an empty Creation (200, nobody told), while a deleted
  // one or a lower role answers 409.
  if (auto existing = wsdb::project(c, id)) {
    auto role = existing->isDeleted ? std::nullopt : wsdb::roleIn(c, userId, existing->workspaceId);
    if (!role || *role < WorkspaceRole::Admin) idTaken("project");
    return {};
  }
  requireRole(c, userId, workspaceId, WorkspaceRole::Admin);
  json data = json::object();
  applyFields(data, fields);
  wsdb::insertProject(c, id, workspaceId, data.dump(), order, now);
  return {true, workspaceId};
}

// The workspace of a project that exists and is not deleted.
std::optional<std::string> liveProjectWorkspace(Connection& c, const std::string& id) {
  auto p = wsdb::project(c, id);
  if (!p || p->isDeleted) return std::nullopt;
  return p->workspaceId;
}

// Builds the answer from the stored data text plus id, workspaceId and the caller's own position
// when one exists, else the project's shared position; an unknown id gives the JSON text null.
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
  addCreateRoutes(r, g, "/api/project", createProject, projectText);

  addOrderBatchRoute(r, g, "/api/project", [](Connection& c, const std::string& userId, const std::string& id,
                                              std::int64_t order) {
    auto workspaceId = liveProjectWorkspace(c, id);
    if (!workspaceId) notFound("Project");
    requireRole(c, userId, *workspaceId, WorkspaceRole::Member);
    wsdb::setProjectPosition(c, userId, id, order);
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
    // An absent or null workspaceId means no move, and a target equal to the current workspace is
    // also treated as no move below.
    if (body.contains("workspaceId") && !body["workspaceId"].is_null()) target = checkedId(body, "workspaceId");
    std::set<std::string> touched;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      // Cleared because the transaction callback may run again on a retry, and workspaces from an
      // earlier attempt must not be reported.
      touched.clear();
      auto p = wsdb::project(c, id);
      if (!p || p->isDeleted) notFound("Project");
      bool moving = target && *target != p->workspaceId;
      // A change of order alone needs only Member; any field or a real move needs Admin in the
      // current workspace, and a move needs it in the target too.
      requireRole(c, u.id, p->workspaceId, fields.empty() && !moving ? WorkspaceRole::Member : WorkspaceRole::Admin);
      auto now = nowMs();
      if (moving) {
        requireRole(c, u.id, *target, WorkspaceRole::Admin);
        wsdb::moveProject(c, id, p->workspaceId, *target, now);
        touched.insert(p->workspaceId);
        touched.insert(*target);
      }
      if (!fields.empty()) {
        // Stored data that does not parse gives a non-object value, which applyFields replaces
        // with an empty object before the fields go in.
        json data = json::parse(p->data, nullptr, false);
        applyFields(data, fields);
        wsdb::updateProjectData(c, id, data.dump(), now);
        // After a move the project already sits in the target, so that workspace is the one told
        // of the field change.
        touched.insert(moving ? *target : p->workspaceId);
      }
      if (order) wsdb::setProjectPosition(c, u.id, id, *order);
      answer = projectText(c, u.id, id);
    });
    // Members are told only once the transaction has returned; a change to the caller's own order
    // touches no workspace, so nobody is told.
    if (!touched.empty()) g.notifyOthers(touched, u.id);
    return rawJsonAnswer(200, std::move(answer));
  });

  // A deleted project is located as absent, so deleting it again answers 404.
  addDeleteRoute(r, g, "/api/project", "Project", "Project deleted.", liveProjectWorkspace, wsdb::deleteProject);
}

}  // namespace nodara::svc
