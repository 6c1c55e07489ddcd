// Stream tickets and the two event streams.
#include "events/events_group.hpp"

#include <algorithm>
#include <charconv>

#include "app.hpp"
#include "events/ticket_repo.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

constexpr std::int64_t kTicketTtlMs = 60'000;

std::int64_t lastEventId(const Request& req) {
  std::string text = req.header("last-event-id");
  if (text.empty()) text = req.queryParam("lastEventId");
  std::int64_t id = -1;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || id < 0) return -1;
  return id;
}

// A Last-Event-ID beyond the newest event (say, from before the database was
// replaced) resumes from the newest instead of hiding every event until the ids catch up.
std::int64_t resumePoint(const Request& req, std::int64_t newest) { return std::min(lastEventId(req), newest); }

Response streamAnswer(std::optional<std::string> userId, std::int64_t after) {
  Response r;
  r.stream = std::make_shared<StreamRequest>(StreamRequest{std::move(userId), after});
  return r;
}

class EventsGroup final : public Group {
public:
  explicit EventsGroup(App& app) : app_(app) {}

  void addRoutes(Router& r) override {
    using V = http::verb;

    r.add(V::post, "/api/user/stream/ticket", Policy::signedIn(), Work::Blocking, [this](Request& req) {
      auto ticket = randomHex(32);
      // Only a hash is stored: the ticket is a credential until it is spent.
      tickets_.put(sha256Hex(ticket), caller(req).id, nowMs() + kTicketTtlMs);
      return Response::json(200, {{"ticket", ticket}});
    });

    // The ticket is the credential here (an EventSource cannot send a bearer header).
    r.add(V::get, "/api/user/stream", Policy::anyone(), Work::Blocking, [this](Request& req) {
      auto ticket = req.queryParam("ticket");
      if (ticket.empty()) throw ApiError::message(401, "A stream ticket is required.");
      auto userId = tickets_.take(sha256Hex(ticket), nowMs());
      if (!userId) throw ApiError::message(401, "Invalid or expired stream ticket.");
      return streamAnswer(*userId, resumePoint(req, app_.events.maxId()));
    });

    // The newest id comes from the database: on a replica the hub may not have heard of an event
    // yet, and clamping to its older id would replay events the client already has.
    r.add(V::get, "/api/updates/stream", Policy::anyone(), Work::Blocking, [this](Request& req) {
      return streamAnswer(std::nullopt, resumePoint(req, app_.events.maxId()));
    });
  }

  void purge(std::int64_t now) override {
    tickets_.purgeExpired(now);
    app_.events.purgeOlderThan(now - 24 * 3'600'000LL);
  }

private:
  App& app_;
  TicketRepo tickets_{app_.db};
};

}  // namespace

std::unique_ptr<Group> makeEventsGroup(App& app) { return std::make_unique<EventsGroup>(app); }

}  // namespace nodara::svc
