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

std::optional<std::string> createCollection(Connection& c, const std::string& userId, const json& item,
                                            std::int64_t now) {
  if (!item.is_object()) throw ApiError::message(400, "Each collection must be a JSON object.");
  auto id = checkedId(item, "id");
  if (id == "batch") throw ApiError::field(400, "id", "This id is reserved.");
  auto workspaceId = checkedId(item, "workspaceId");
  auto record = collectionRecord(item);
  if (auto existing = wsdb::collection(c, id)) {
    auto role = existing->isDeleted ? std::nullopt : wsdb::roleIn(c, userId, existing->workspaceId);
    if (!role || *role < WorkspaceRole::Admin) idTaken("collection");
    return std::nullopt;
  }
  requireRole(c, userId, workspaceId, WorkspaceRole::Admin);
  wsdb::insertCollection(c, id, workspaceId, record.dump(), now);
  return workspaceId;
}

std::string collectionText(Connection& c, const std::string& id) {
  auto k = wsdb::collection(c, id);
  if (!k) return "null";
  return spliceObject(k->data, "\"id\":" + jsonText(k->id) + ",\"workspaceId\":" + jsonText(k->workspaceId));
}

}  // namespace

void addCollectionRoutes(Router& r, WorkspacesGroup& g) {
  r.add(V::post, "/api/apiclient/collection", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    std::optional<std::string> touched;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      touched = createCollection(c, u.id, body, nowMs());
      answer = collectionText(c, body["id"].get<std::string>());
    });
    if (touched) g.notifyOthers({*touched}, u.id);
    return rawJsonAnswer(touched ? 201 : 200, std::move(answer));
  });

  r.add(V::post, "/api/apiclient/collection/batch", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    auto items = arrayBody(req, kMaxBatch);
    std::set<std::string> touched;
    writeTransaction(g.app.db, [&](Connection& c) {
      touched.clear();
      auto now = nowMs();
      for (const auto& item : items) {
        if (auto ws = createCollection(c, u.id, item, now)) touched.insert(*ws);
      }
    });
    if (!touched.empty()) g.notifyOthers(touched, u.id);
    return Response::json(200, {{"saved", items.size()}});
  });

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
      answer = collectionText(c, id);
    });
    g.notifyOthers(touched, u.id);
    return rawJsonAnswer(200, std::move(answer));
  });

  r.add(V::delete_, "/api/apiclient/collection/{id}", Policy::active(), Work::Blocking, [&g](Request& req) {
    const auto& u = caller(req);
    const auto id = req.params["id"];
    std::string workspaceId;
    writeTransaction(g.app.db, [&](Connection& c) {
      auto k = wsdb::collection(c, id);
      if (!k || k->isDeleted) notFound("Collection");
      requireRole(c, u.id, k->workspaceId, WorkspaceRole::Admin);
      wsdb::deleteCollection(c, id, nowMs());
      workspaceId = k->workspaceId;
    });
    g.notifyOthers({workspaceId}, u.id);
    return Response::json(200, {{"message", "Collection deleted."}});
  });
}

}  // namespace nodara::svc
