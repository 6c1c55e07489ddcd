// API-client collections: whole records kept as checked JSON, changed by whoever may change
// their workspace.
#include <set>

#include "app.hpp"
#include "util/clock.hpp"
#include "workspaces/records.hpp"
#include "workspaces/route_support.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

// Creates a collection in a workspace the caller may change; an id that already names a
// collection the caller may change is left as it is.
Creation createCollection(Connection& c, const std::string& userId, const json& item, std::int64_t now) {
  if (!item.is_object()) throw ApiError::message(400, "Each collection must be a JSON object.");
  auto id = checkedId(item, "id");
  if (id == "batch") throw ApiError::field(400, "id", "This id is reserved.");
  auto workspaceId = checkedId(item, "workspaceId");
  auto record = collectionRecord(item);
  if (auto existing = wsdb::collection(c, id)) {
    auto role = existing->isDeleted ? std::nullopt : wsdb::roleIn(c, userId, existing->workspaceId);
    if (!role || *role < WorkspaceRole::Admin) idTaken("collection");
    return {};
  }
  requireRole(c, userId, workspaceId, WorkspaceRole::Admin);
  wsdb::insertCollection(c, id, workspaceId, record.dump(), now);
  return {true, workspaceId};
}

std::optional<std::string> liveCollectionWorkspace(Connection& c, const std::string& id) {
  auto k = wsdb::collection(c, id);
  if (!k || k->isDeleted) return std::nullopt;
  return k->workspaceId;
}

// Collections are shared with the whole workspace: every member reads the same record.
std::string collectionText(Connection& c, const std::string& /*userId*/, const std::string& id) {
  auto k = wsdb::collection(c, id);
  if (!k) return "null";
  return spliceObject(k->data, "\"id\":" + jsonText(k->id) + ",\"workspaceId\":" + jsonText(k->workspaceId));
}

}  // namespace

void addCollectionRoutes(Router& r, WorkspacesGroup& g) {
  addCreateRoutes(r, g, "/api/apiclient/collection", createCollection, collectionText);

  // The whole record replaces the stored one; moving it needs the right in both workspaces.
  r.add(V::put, "/api/apiclient/collection/{id}", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    const auto id = req.params["id"];
    auto body = jsonBody(req);
    auto record = collectionRecord(body);
    std::optional<std::string> target;
    if (body.contains("workspaceId") && !body["workspaceId"].is_null()) target = checkedId(body, "workspaceId");
    std::set<std::string> touched;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      auto k = wsdb::collection(c, id);
      if (!k || k->isDeleted) notFound("Collection");
      requireRole(c, u.id, k->workspaceId, WorkspaceRole::Admin);
      std::string workspaceId = k->workspaceId;
      if (target && *target != workspaceId) {
        requireRole(c, u.id, *target, WorkspaceRole::Admin);
        workspaceId = *target;
      }
      wsdb::updateCollection(c, id, workspaceId, record.dump(), nowMs());
      touched = {k->workspaceId, workspaceId};
      answer = collectionText(c, u.id, id);
    });
    g.notifyOthers(touched, u.id);
    return rawJsonAnswer(200, std::move(answer));
  });

  addDeleteRoute(r, g, "/api/apiclient/collection", "Collection", "Collection deleted.", liveCollectionWorkspace,
                 wsdb::deleteCollection);
}

}  // namespace nodara::svc
