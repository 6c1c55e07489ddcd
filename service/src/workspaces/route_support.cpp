/*
 * Builds the routes shared by workspace records: each handler parses the body, runs the record
 * callbacks inside writeTransaction, and only after the transaction returns tells the other
 * members of the affected workspaces through notifyOthers. The callbacks passed in decide how one
 * record is created, read, placed, located or erased, so these handlers hold only parsing, role
 * checks, counting and the shape of the answer. The body helpers reject a wrong shape or an
 * oversized batch before any database work.
 */
#include "workspaces/route_support.hpp"

#include <set>

#include "app.hpp"
#include "util/clock.hpp"
#include "workspaces/records.hpp"

namespace nodara::svc {

json arrayBody(const Request& req, std::size_t maxItems) {
  // Parsing does not throw; invalid JSON gives a discarded value, which is not an array and so
  // gets the same 400.
  auto body = json::parse(req.body, nullptr, false);
  if (!body.is_array()) throw ApiError::message(400, "The body must be a JSON list.");
  if (body.size() > maxItems) {
    throw ApiError::message(400, "A batch holds at most " + std::to_string(maxItems) + " records.");
  }
  return body;
}

json orderMapBody(const Request& req, std::size_t maxItems) {
  auto body = jsonBody(req);
  if (body.size() > maxItems) {
    throw ApiError::message(400, "A batch holds at most " + std::to_string(maxItems) + " records.");
  }
  for (auto& [id, v] : body.items()) {
    // Only the presence of order is checked here; its type is checked for each entry by optOrder
    // inside the transaction.
    if (!v.is_object() || !v.contains("order")) throw ApiError::field(400, id, "Each entry must be {\"order\": number}.");
  }
  return body;
}

void writeTransaction(Database& db, const std::function<void(Connection&)>& fn) {
  try {
    db.transaction(fn);
  } catch (const DbError& e) {
    // Other database errors pass through unchanged.
    if (e.uniqueViolation) throw ApiError::message(409, "A record with this id already exists.");
    throw;
  }
}

void addCreateRoutes(Router& r, WorkspacesGroup& g, const std::string& path, CreateRecord create, ReadRecord read) {
  using V = http::verb;
  r.add(V::post, path, Policy::active(), Work::Blocking, [&g, create, read](Request& req) {
    const auto& u = caller(req);
    auto body = jsonBody(req);
    Creation done;
    std::string answer;
    writeTransaction(g.app.db, [&](Connection& c) {
      done = create(c, u.id, body, nowMs());
      // The id is read after create has checked it, so a missing or non-string id fails first with
      // create's 400.
      answer = read(c, u.id, body["id"].get<std::string>());
    });
    if (done.workspaceId) g.notifyOthers({*done.workspaceId}, u.id);
    // A repeated upload has no workspaceId, so it answers 200 with the stored record and tells
    // nobody.
    return rawJsonAnswer(done.isNew ? 201 : 200, std::move(answer));
  });

  r.add(V::post, path + "/batch", Policy::active(), Work::Blocking, [&g, create](Request& req) {
    const auto& u = caller(req);
    auto items = arrayBody(req, kMaxBatch);
    int created = 0;
    std::set<std::string> touched;
    writeTransaction(g.app.db, [&](Connection& c) {
      created = 0;  // a retried transaction starts over
      touched.clear();
      // One timestamp per attempt, shared by every item in the batch.
      auto now = nowMs();
      for (const auto& item : items) {
        // An item that throws leaves the transaction, so the batch is kept whole or not at all.
        auto done = create(c, u.id, item, now);
        created += done.isNew ? 1 : 0;
        if (done.workspaceId) touched.insert(*done.workspaceId);
      }
    });
    if (!touched.empty()) g.notifyOthers(touched, u.id);
    // saved counts every item, repeats included: three items of which one is new give {saved: 3,
    // created: 1}.
    return Response::json(200, {{"saved", items.size()}, {"created", created}});
  });
}

void addOrderBatchRoute(Router& r, WorkspacesGroup& g, const std::string& path, PlaceRecord place) {
  r.add(http::verb::put, path + "/batch", Policy::active(), Work::Blocking, [&g, place](Request& req) {
    const auto& u = caller(req);
    auto orders = orderMapBody(req, kMaxBatch);
    writeTransaction(g.app.db, [&](Connection& c) {
      for (auto& [id, v] : orders.items()) {
        auto order = optOrder(v);
        if (!order) throw ApiError::field(400, id, "Each entry must be {\"order\": number}.");
        place(c, u.id, id, *order);
      }
    });
    return Response::json(200, {{"updated", orders.size()}});
  });
}

void addDeleteRoute(Router& r, WorkspacesGroup& g, const std::string& path, const std::string& what,
                    const std::string& done, LocateRecord locate, DeleteRecord erase) {
  r.add(http::verb::delete_, path + "/{id}", Policy::active(), Work::Blocking,
        [&g, what, done, locate, erase](Request& req) {
          const auto& u = caller(req);
          const auto id = req.params["id"];
          std::string workspaceId;
          writeTransaction(g.app.db, [&](Connection& c) {
            auto found = locate(c, id);
            if (!found) notFound(what);
            requireRole(c, u.id, *found, WorkspaceRole::Admin);
            erase(c, id, nowMs());
            // Kept outside the transaction for the notification sent once it returns.
            workspaceId = *found;
          });
          g.notifyOthers({workspaceId}, u.id);
          return Response::json(200, {{"message", done}});
        });
}

}  // namespace nodara::svc
