/*
 * Keeps stream tickets in stream_tickets by hash, with the user they belong to and an expiry time.
 */
#include "events/ticket_repo.hpp"

namespace nodara::svc {

void TicketRepo::put(const std::string& ticketHash, const std::string& userId, std::int64_t expiresAt) {
  db_.query("INSERT INTO stream_tickets (ticket_hash, user_id, expires_at) VALUES ($1, $2, $3)",
            {ticketHash, userId, expiresAt});
}

std::optional<std::string> TicketRepo::take(const std::string& ticketHash, std::int64_t now) {
  // Reads and deletes the row in one statement, so the ticket is spent even when it turns out
  // expired.
  auto r = db_.query("DELETE FROM stream_tickets WHERE ticket_hash = $1 RETURNING user_id, expires_at", {ticketHash});
  // An expiry equal to now counts as expired, as in purgeExpired.
  if (r.empty() || r.rows[0].integer(1) <= now) return std::nullopt;
  return r.rows[0].text(0);
}

void TicketRepo::purgeExpired(std::int64_t now) { db_.query("DELETE FROM stream_tickets WHERE expires_at <= $1", {now}); }

}  // namespace nodara::svc
