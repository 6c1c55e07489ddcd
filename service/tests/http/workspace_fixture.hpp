/*
 * Helpers for the workspace suites: they sign accounts up, create workspaces, projects and
 * collections through the HTTP API with ids from unique(), join accounts through invite codes,
 * read back a user's workspace list and read stored events straight from the service's database.
 * They all go through port() or service(), so they need the suite's service to be running. A
 * failed check in a helper is reported, and the helper still returns its id.
 */
#pragma once
// Accounts and shared workspaces for the workspace tests.
#include <set>

#include "fixture.hpp"
#include "storage/database.hpp"

using ts::http::verb;

class WorkspaceTest : public ServiceTest {
protected:
  // An account as the tests see it: id is the "sub" claim of its sign-up token.
  struct Account {
    std::string token;
    std::string id;
    std::string mail;
  };

  static Account account(const std::string& label) {
    Account a;
    a.mail = email(label);
    a.token = signedUp(a.mail);
    a.id = claimsOf(a.token)["sub"].get<std::string>();
    return a;
  }

  // Another device of the same account: its own session.
  static std::string secondDevice(const Account& a) {
    // A fresh login gives a token of its own beside a.token; if the reply has no token, the result
    // is empty.
    auto r = ts::post(port(), "/api/auth/login", {{"email", a.mail}, {"password", "password123"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("token", "");
  }

  static ts::Reply call(verb method, const std::string& path, const std::string& token, const json& body = nullptr) {
    // A null body sends an empty request body; the token always goes as a bearer header.
    return ts::request(port(), method, path, body.is_null() ? "" : body.dump(), ts::bearer(token));
  }

  static std::string unique(const std::string& prefix) {
    // The counter is shared by every call in the process, and the process id sets processes on one
    // database apart: unique("ws") gives ws_<pid>_1, then ws_<pid>_2.
    static std::atomic<int> n{0};
    return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
  }

  static std::string createWorkspace(const Account& owner, const std::string& name = "Team") {
    auto id = unique("ws");
    // The client picks the id and the helper returns it; the service must answer 201.
    auto r = call(verb::post, "/api/workspace", owner.token,
                  {{"id", id}, {"name", name}, {"icon", "layers"}, {"color", "purple"}, {"createdAt", "2026-01-01T00:00:00Z"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return id;
  }

  static std::string createProject(const Account& by, const std::string& workspaceId, int order = 0) {
    auto id = unique("proj");
    auto r = call(verb::post, "/api/project", by.token,
                  {{"id", id}, {"workspaceId", workspaceId}, {"name", "api"}, {"stack", "node"}, {"order", order}});
    EXPECT_EQ(r.status, 201) << r.body;
    return id;
  }

  static std::string createCollection(const Account& by, const std::string& workspaceId) {
    auto id = unique("col");
    auto r = call(verb::post, "/api/apiclient/collection", by.token,
                  {{"id", id}, {"workspaceId", workspaceId}, {"name", "Users"}, {"folders", json::array()},
                   {"requests", json::array({{{"id", "r1"}, {"method", "GET"}, {"url", "https://x.test/users"}}})}});
    EXPECT_EQ(r.status, 201) << r.body;
    return id;
  }

  // Joins through an invite code, then gets the role from the owner.
  static void addMember(const Account& owner, const std::string& workspaceId, const Account& who,
                        const std::string& role = "Member") {
    auto code = call(verb::post, "/api/workspace/" + workspaceId + "/invite", owner.token, json::object());
    // An ASSERT here ends only this helper; the calling test carries on.
    ASSERT_EQ(code.status, 200) << code.body;
    auto joined = call(verb::post, "/api/workspace/join", who.token, {{"code", code.json()["code"]}});
    ASSERT_EQ(joined.status, 200) << joined.body;
    // Joining leaves the account a Member, so only other roles need the owner's change.
    if (role != "Member") {
      auto r = call(verb::patch, "/api/workspace/" + workspaceId + "/members/" + who.id, owner.token, {{"role", role}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
  }

  // The user's list as the sync reads it, keyed by workspace id.
  static std::map<std::string, json> listOf(const std::string& token) {
    auto r = ts::get(port(), "/api/workspace/my-workspaces", ts::bearer(token));
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, json> out;
    // Two entries with one workspace id would overwrite each other, the later one winning.
    for (const auto& e : r.json()) out[e["workspace"]["id"].get<std::string>()] = e;
    return out;
  }

  static json projectIn(const json& entry, const std::string& projectId) {
    for (const auto& p : entry["projects"]) {
      if (p["id"] == projectId) return p;
    }
    // Null means not found; callers check is_null().
    return nullptr;
  }

  // The newest event of this name stored after `afterId`, with its recipients.
  struct StoredEvent {
    long long id = 0;
    std::string data;
    std::set<std::string> recipients;
  };
  static long long newestEventId() {
    auto db = nodara::svc::openDatabase(service().database(), 1);
    // COALESCE turns an empty table into 0, so eventsAfter(newestEventId(), name) taken before an
    // action returns only what the action stored.
    return db->query("SELECT COALESCE(MAX(id), 0) FROM events").rows.at(0).integer(0);
  }
  static std::vector<StoredEvent> eventsAfter(long long afterId, const std::string& name) {
    auto db = nodara::svc::openDatabase(service().database(), 1);
    auto rows = db->query("SELECT id, data, audience FROM events WHERE id > $1 AND name = $2 ORDER BY id",
                          {static_cast<std::int64_t>(afterId), name});
    std::vector<StoredEvent> out;
    for (const auto& row : rows.rows) {
      StoredEvent e{row.integer(0), row.text(1), {}};
      // One recipient is stored as the event's audience, several in event_recipients.
      if (!row.isNull(2) && row.text(2) != "@recipients") e.recipients.insert(row.text(2));
      // Both sources feed one set, so a user stored as audience and in event_recipients appears
      // once.
      for (const auto& r : db->query("SELECT user_id FROM event_recipients WHERE event_id = $1", {row.integer(0)}).rows) {
        e.recipients.insert(r.text(0));
      }
      out.push_back(std::move(e));
    }
    return out;
  }
};
