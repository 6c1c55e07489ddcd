// Presence: each user's latest reported activity, shown to the members of their workspaces.
#include "app.hpp"
#include "util/clock.hpp"
#include "util/utf8.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {
namespace {

using V = http::verb;

// Clients report every 30 to 60 seconds; a report older than this means the user went away.
constexpr std::int64_t kPresenceFreshMs = 150'000;

// Reads an optional text field and caps its length as counted by utf8Length, so the limit is in
// characters rather than bytes; a missing field comes back as an empty string.
std::string boundedField(const json& body, const std::string& key, std::size_t maxChars) {
  auto v = optString(body, key).value_or("");
  if (utf8Length(v) > maxChars) {
    throw ApiError::field(400, key, "The " + key + " field must be at most " + std::to_string(maxChars) + " characters.");
  }
  return v;
}

}  // namespace

void addPresenceRoutes(Router& r, WorkspacesGroup& g) {
  r.add(V::post, "/api/presence", Policy::active(), Work::Blocking, [&g](Request& req) {
    auto body = jsonBody(req);
    auto activity = boundedField(body, "activity", 100);
    auto context = boundedField(body, "context", 200);
    // Checked after both length checks, so an over-long activity reports its length first; context
    // may stay empty.
    if (activity.empty()) throw ApiError::field(400, "activity", "The activity field is required.");
    // An upsert keyed on user_id keeps one row per user, and each report replaces activity,
    // context and time, so a report without context clears the earlier one.
    g.app.db.query("INSERT INTO presence (user_id, activity, context, updated_at) VALUES ($1, $2, $3, $4) "
                   "ON CONFLICT (user_id) DO UPDATE SET activity = excluded.activity, context = excluded.context, "
                   "updated_at = excluded.updated_at",
                   {caller(req).id, activity, context, nowMs()});
    return Response::json(200, json::object());
  });

  r.add(V::get, "/api/workspace/{id}/presence", Policy::workspace(WorkspaceRole::Member, "id"), Work::Blocking,
        [&g](Request& req) {
          // Only members with a report newer than the cutoff are listed; at now = 1,000,000 ms the
          // cutoff is 850,000, and a report made exactly then is left out because the test is
          // strict.
          auto rows = g.app.db.query(
              "SELECT p.user_id, COALESCE(u.name, ''), COALESCE(u.alias, ''), p.activity, p.context, p.updated_at "
              "FROM workspace_members m JOIN presence p ON p.user_id = m.user_id LEFT JOIN users u ON u.id = m.user_id "
              "WHERE m.workspace_id = $1 AND p.updated_at > $2 ORDER BY p.user_id",
              {req.params["id"], nowMs() - kPresenceFreshMs});
          json out = json::array();
          for (const auto& row : rows.rows) {
            // The alias is shown when set, otherwise the name, which is empty for a user with no
            // users row.
            out.push_back({{"userId", row.text(0)},
                           {"username", row.text(2).empty() ? row.text(1) : row.text(2)},
                           {"activity", row.text(3)},
                           {"context", row.text(4)},
                           {"updatedAt", row.integer(5)}});
          }
          return Response::json(200, out);
        });
}

}  // namespace nodara::svc
