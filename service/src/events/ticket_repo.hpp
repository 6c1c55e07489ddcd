#pragma once
// Short-lived stream tickets, stored as hashes.
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace nodara::svc {

class TicketRepo {
public:
  explicit TicketRepo(Database& db) : db_(db) {}
  void put(const std::string& ticketHash, const std::string& userId, std::int64_t expiresAt);
  // Single use: the ticket is gone after this call whatever the outcome.
  std::optional<std::string> take(const std::string& ticketHash, std::int64_t now);
  void purgeExpired(std::int64_t now);

private:
  Database& db_;
};

}  // namespace nodara::svc
