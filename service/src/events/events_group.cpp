// Stream tickets, the two event streams, and release announcements.
#include <charconv>

#include "routes.hpp"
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

Response streamAnswer(std::optional<std::string> userId, std::int64_t after) {
  Response r;
  r.stream = std::make_shared<StreamRequest>(StreamRequest{std::move(userId), after});
  return r;
}

}  // namespace

void addStreamRoutes(Router& r, App& app) {
  using V = http::verb;

  r.add(V::post, "/api/user/stream/ticket", Work::Blocking, [&app](Request& req) {
    auto u = requireUser(app, req);
    auto ticket = randomHex(32);
    // Only a hash is stored: the ticket is a credential until it is spent.
    app.auth.putTicket(sha256Hex(ticket), u.id, nowMs() + kTicketTtlMs);
    return Response::json(200, {{"ticket", ticket}});
  });

  r.add(V::get, "/api/user/stream", Work::Blocking, [&app](Request& req) {
    auto ticket = req.queryParam("ticket");
    if (ticket.empty()) throw ApiError::message(401, "A stream ticket is required.");
    auto userId = app.auth.takeTicket(sha256Hex(ticket), nowMs());
    if (!userId) throw ApiError::message(401, "Invalid or expired stream ticket.");
    return streamAnswer(*userId, lastEventId(req));
  });

  r.add(V::get, "/api/updates/stream", Work::Inline,
        [](Request& req) { return streamAnswer(std::nullopt, lastEventId(req)); });

  // A staff member announces a release: /version.json follows and every open
  // stream gets the unnamed {app, channel} message that triggers update checks.
  r.add(V::post, "/api/admin/releases", Work::Blocking, [&app](Request& req) {
    auto u = requireUser(app, req);
    if (u.globalRole != "owner" && u.globalRole != "admin") {
      throw ApiError::message(403, "Only the owner or an admin can announce releases.");
    }
    auto body = jsonBody(req);
    auto version = requireString(body, "app");
    auto channel = optString(body, "channel").value_or("stable");
    if (channel != "stable" && channel != "beta") throw ApiError::field(400, "channel", "Channel must be stable or beta.");
    if (version.size() > 64) throw ApiError::field(400, "app", "The version is too long.");
    app.kv.set(channel == "beta" ? "release_beta" : "release_stable", version);
    json message = {{"app", version}, {"channel", channel}};
    auto id = app.hub.publish("", message.dump());
    return Response::json(200, {{"id", id}});
  });
}

}  // namespace nodara::svc
