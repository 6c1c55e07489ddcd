#include "storage/events_repo.hpp"

#include "util/clock.hpp"

namespace nodara::svc {
namespace {

Event fromRow(const Row& r) { return Event{r.integer(0), r.text(1), r.text(2), r[3]}; }

}  // namespace

std::int64_t EventsRepo::append(const Event& e) {
  auto r = db_.query("INSERT INTO events (name, data, audience, created_at) VALUES ($1, $2, $3, $4) RETURNING id",
                     {e.name, e.data, nullable(e.audience), nowMs()});
  std::int64_t id = r.rows.at(0).integer(0);
  if (db_.engine() == Engine::Postgres) {
    db_.query("SELECT pg_notify($1, $2)", {std::string(kChannel), std::to_string(id)});
  }
  return id;
}

std::optional<Event> EventsRepo::byId(std::int64_t id) {
  auto r = db_.query("SELECT id, name, data, audience FROM events WHERE id = $1", {id});
  if (r.empty()) return std::nullopt;
  return fromRow(r.rows[0]);
}

std::vector<Event> EventsRepo::after(std::int64_t afterId, const std::optional<std::string>& userId, int limit) {
  Result r = userId ? db_.query("SELECT id, name, data, audience FROM events WHERE id > $1 AND "
                                "(audience IS NULL OR audience = $2) ORDER BY id LIMIT $3",
                                {afterId, *userId, std::int64_t{limit}})
                    : db_.query("SELECT id, name, data, audience FROM events WHERE id > $1 AND audience IS NULL "
                                "ORDER BY id LIMIT $2",
                                {afterId, std::int64_t{limit}});
  std::vector<Event> out;
  for (const auto& row : r.rows) out.push_back(fromRow(row));
  return out;
}

std::int64_t EventsRepo::maxId() {
  auto r = db_.query("SELECT COALESCE(MAX(id), 0) FROM events");
  return r.rows.at(0).integer(0);
}

void EventsRepo::purgeOlderThan(std::int64_t createdBefore) {
  db_.query("DELETE FROM events WHERE created_at < $1", {createdBefore});
}

}  // namespace nodara::svc
