#pragma once
// Small pieces the workspace group's route files share, and the routes that differ between
// workspaces, projects and collections only in how one record is created, read, placed or found.
#include <functional>
#include <optional>
#include <string>

#include "http/message.hpp"
#include "storage/database.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {

// An answer whose JSON text is already built.
inline Response rawJsonAnswer(unsigned status, std::string text) {
  Response r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

// The body as a JSON array (a batch of records); 400 when it is not one or holds too many.
json arrayBody(const Request& req, std::size_t maxItems);
// The body as a JSON object mapping ids to {order}; 400 when it is not one or holds too many.
json orderMapBody(const Request& req, std::size_t maxItems);

// Runs fn in one transaction. Two clients creating the same id at once: the loser answers 409.
void writeTransaction(Database& db, const std::function<void(Connection&)>& fn);

[[noreturn]] inline void idTaken(const std::string& what) {
  throw ApiError::message(409, "A " + what + " with this id already exists.");
}

// What creating one record did: whether its id was new, and the workspace whose other members
// hear of it (none for a new workspace, which has no other members yet).
struct Creation {
  bool isNew = false;
  std::optional<std::string> workspaceId;
};
// Creates one record from a client's item in the caller's name, inside the request's transaction;
// an id the caller may already change is left as it is (a repeated upload).
using CreateRecord = std::function<Creation(Connection&, const std::string& userId, const json& item, std::int64_t now)>;
// The stored record as the caller sees it, as JSON text.
using ReadRecord = std::function<std::string(Connection&, const std::string& userId, const std::string& id)>;
// Checks that the caller may see the record and stores their own position of it.
using PlaceRecord =
    std::function<void(Connection&, const std::string& userId, const std::string& id, std::int64_t order)>;
// The workspace of a record that exists and is not deleted.
using LocateRecord = std::function<std::optional<std::string>(Connection&, const std::string& id)>;
using DeleteRecord = std::function<void(Connection&, const std::string& id, std::int64_t now)>;

// POST `path` creates one record and answers it (201 when new, 200 when the caller already had
// it); POST `path`/batch creates a list in one transaction and answers {saved, created}.
void addCreateRoutes(Router& r, WorkspacesGroup& g, const std::string& path, CreateRecord create, ReadRecord read);

// PUT `path`/batch with {id: {order}}: the caller's own positions, in one transaction. Each member
// keeps their own order, so any member may send it and nobody else is told.
void addOrderBatchRoute(Router& r, WorkspacesGroup& g, const std::string& path, PlaceRecord place);

// DELETE `path`/{id}, leaving a tombstone. Declared for any active user so that an unknown or
// already deleted id answers 404 (the client then drops its tombstone); the Owner or an Admin of
// the record's workspace may delete it, and its other members are told. `what` names the record
// in the 404 ("Project"), `done` is the answer's message.
void addDeleteRoute(Router& r, WorkspacesGroup& g, const std::string& path, const std::string& what,
                    const std::string& done, LocateRecord locate, DeleteRecord erase);

}  // namespace nodara::svc
