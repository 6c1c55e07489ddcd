/*
 * Stores events for streams and reads them back. The audience column holds one of three forms:
 * null for everyone, a single user id, or the kRecipients marker, whose users are listed in
 * event_recipients. Event::make picks the form. append writes the event row and its recipient rows
 * in one transaction. The readers rebuild recipient lists through loadRecipients only where a
 * caller needs them.
 */
#include "storage/events_repo.hpp"

#include <algorithm>

#include "util/clock.hpp"

namespace nodara::svc {
namespace {

// The column order matches every SELECT below (id, name, data, audience), and recipients start
// empty.
Event fromRow(const Row& r) { return Event{r.integer(0), r.text(1), r.text(2), r[3], {}}; }

}  // namespace

Event Event::make(std::string name, std::string data, const Audience& to) {
  Event e{0, std::move(name), std::move(data), std::nullopt, {}};
  // Without a user list the event is for everyone, so audience stays absent.
  if (!to.users) return e;
  e.recipients = *to.users;
  // Sorting and then unique removes duplicate ids, so {"b","a","b"} becomes {"a","b"} and only two
  // recipient rows are written.
  std::sort(e.recipients.begin(), e.recipients.end());
  e.recipients.erase(std::unique(e.recipients.begin(), e.recipients.end()), e.recipients.end());
  // A single distinct user goes straight into audience with no recipient rows. An empty list takes
  // the kRecipients branch with no rows at all.
  if (e.recipients.size() == 1) {
    e.audience = e.recipients.front();
    e.recipients.clear();
  } else {
    e.audience = kRecipients;
  }
  return e;
}

std::int64_t EventsRepo::append(const Event& e) {
  std::int64_t id = 0;
  db_.transaction([&](Connection& c) {
    auto r = c.exec("INSERT INTO events (name, data, audience, created_at) VALUES ($1, $2, $3, $4) RETURNING id",
                    {e.name, e.data, nullable(e.audience), nowMs()});
    // The RETURNING row carries the new id, which the recipient rows need as their event_id.
    id = r.rows.at(0).integer(0);
    for (const auto& user : e.recipients) {
      c.exec("INSERT INTO event_recipients (event_id, user_id) VALUES ($1, $2)", {id, user});
    }
    // Delivered at commit, so a listener always finds the row.
    if (db_.engine() == Engine::Postgres) c.exec("SELECT pg_notify($1, $2)", {std::string(kChannel), std::to_string(id)});
  });
  return id;
}

void EventsRepo::loadRecipients(Event& e) {
  // Only kRecipients events have recipient rows; every other event keeps an empty list.
  if (e.audience != std::optional<std::string>(Event::kRecipients)) return;
  auto r = db_.query("SELECT user_id FROM event_recipients WHERE event_id = $1", {e.id});
  for (const auto& row : r.rows) e.recipients.push_back(row.text(0));
}

std::optional<Event> EventsRepo::byId(std::int64_t id) {
  auto r = db_.query("SELECT id, name, data, audience FROM events WHERE id = $1", {id});
  if (r.empty()) return std::nullopt;
  auto e = fromRow(r.rows[0]);
  loadRecipients(e);
  return e;
}

std::vector<Event> EventsRepo::after(std::int64_t afterId, const std::optional<std::string>& userId, int limit) {
  // With a user, $2 matches a direct audience and $4 is the kRecipients marker, checked against
  // that user's recipient rows. The repeated event_id > $1 keeps the subquery to the same range of
  // ids. Without a user, only events for everyone come back.
  Result r = userId ? db_.query("SELECT id, name, data, audience FROM events WHERE id > $1 AND "
                                "(audience IS NULL OR audience = $2 OR (audience = $4 AND id IN "
                                "(SELECT event_id FROM event_recipients WHERE user_id = $2 AND event_id > $1))) "
                                "ORDER BY id LIMIT $3",
                                {afterId, *userId, std::int64_t{limit}, std::string(Event::kRecipients)})
                    : db_.query("SELECT id, name, data, audience FROM events WHERE id > $1 AND audience IS NULL "
                                "ORDER BY id LIMIT $2",
                                {afterId, std::int64_t{limit}});
  std::vector<Event> out;
  // after() leaves recipient lists empty; only byId and allAfter fill them.
  for (const auto& row : r.rows) out.push_back(fromRow(row));
  return out;
}

std::vector<Event> EventsRepo::allAfter(std::int64_t afterId, int limit) {
  auto r = db_.query("SELECT id, name, data, audience FROM events WHERE id > $1 ORDER BY id LIMIT $2",
                     {afterId, std::int64_t{limit}});
  std::vector<Event> out;
  for (const auto& row : r.rows) {
    out.push_back(fromRow(row));
    // This costs one more query for each kRecipients event in the page.
    loadRecipients(out.back());
  }
  return out;
}

std::int64_t EventsRepo::maxId() {
  // COALESCE makes an empty table answer 0, so reading after that id starts from the first event.
  auto r = db_.query("SELECT COALESCE(MAX(id), 0) FROM events");
  return r.rows.at(0).integer(0);
}

void EventsRepo::purgeOlderThan(std::int64_t createdBefore) {
  db_.transaction([&](Connection& c) {
    // Recipient rows go first, in the same transaction, so none is left pointing at a deleted
    // event.
    c.exec("DELETE FROM event_recipients WHERE event_id IN (SELECT id FROM events WHERE created_at < $1)",
           {createdBefore});
    c.exec("DELETE FROM events WHERE created_at < $1", {createdBefore});
  });
}

}  // namespace nodara::svc
