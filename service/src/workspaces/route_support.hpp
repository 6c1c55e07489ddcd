#pragma once
// Small pieces the workspace group's route files share.
#include <functional>
#include <string>

#include "http/message.hpp"
#include "storage/database.hpp"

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

}  // namespace nodara::svc
