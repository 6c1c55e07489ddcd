#include "workspaces/route_support.hpp"

namespace nodara::svc {

json arrayBody(const Request& req, std::size_t maxItems) {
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
    if (!v.is_object() || !v.contains("order")) throw ApiError::field(400, id, "Each entry must be {\"order\": number}.");
  }
  return body;
}

void writeTransaction(Database& db, const std::function<void(Connection&)>& fn) {
  try {
    db.transaction(fn);
  } catch (const DbError& e) {
    if (e.uniqueViolation) throw ApiError::message(409, "A record with this id already exists.");
    throw;
  }
}

}  // namespace nodara::svc
