// The database going silent or dropping the service's connections: the health
// answer says so, requests answer instead of hanging, and once the database is
// back the service recovers without a restart and loses no event.
#include <libpq-fe.h>

#include <thread>

#include "fixture.hpp"
#include "support/tcp_relay.hpp"

namespace {

// Polls the health answer until its status is `wanted`; answers the last reply.
ts::Reply healthUntil(unsigned short port, const std::string& wanted) {
  ts::Reply r;
  for (int i = 0; i < 600; ++i) {
    r = ts::get(port, "/api/health");
    if (r.json().value("status", "") == wanted) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the health answer did not become \"" << wanted << "\" within 60 s; last: " << r.status << " "
                << r.body;
  return r;
}

// "postgresql://user@HOST:PORT/name" with another port.
std::string throughPort(const std::string& url, unsigned short port) {
  auto at = url.find('@');
  auto colon = url.find(':', at);
  auto slash = url.find('/', at);
  return url.substr(0, colon + 1) + std::to_string(port) + url.substr(slash);
}

unsigned short portOf(const std::string& url) {
  auto at = url.find('@');
  auto colon = url.find(':', at);
  return static_cast<unsigned short>(std::stoi(url.substr(colon + 1, url.find('/', at) - colon - 1)));
}

// Runs one statement on the maintenance database; answers the first column of each row.
std::vector<std::string> admin(const std::string& sql, const std::vector<std::string>& params = {}) {
  PGconn* c = PQconnectdb(ts::databaseUnderTest().c_str());
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  std::vector<std::string> out;
  auto st = PQresultStatus(r);
  EXPECT_TRUE(st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(r);
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  return out;
}

int listeners(const std::string& database) {
  return std::stoi(admin("SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND application_name = $2",
                         {database, "nodara-events-listener"})
                       .at(0));
}

std::string signedUpOn(const ts::ServiceProcess& svc, const std::string& mail) {
  auto r = ts::post(svc.port(), "/api/auth/register", {{"email", mail}, {"password", "password123"}});
  EXPECT_EQ(r.status, 200) << r.body;
  auto v = ts::post(svc.port(), "/api/auth/verify-email", {{"email", mail}, {"code", svc.lastCode(mail)}});
  EXPECT_EQ(v.status, 200) << v.body;
  return v.json().value("token", "");
}

}  // namespace

TEST(DatabaseOutage, HealthIsDegradedWhilePostgresIsSilentAndRequestsStillAnswer) {
  if (ts::databaseUnderTest() == "sqlite") GTEST_SKIP() << "needs NODARA_TEST_DATABASE=postgresql://...";
  auto direct = ts::freshPostgres(ts::databaseUnderTest());
  ts::TcpRelay relay("127.0.0.1", portOf(direct));
  ts::ServiceProcess svc({"--database-timeout", "2", "--owner-email", "outage-owner@example.com"},
                         throughPort(direct, relay.port()));
  auto token = signedUpOn(svc, "outage-owner@example.com");
  EXPECT_EQ(healthUntil(svc.port(), "healthy").status, 200);

  relay.goSilent();
  auto degraded = healthUntil(svc.port(), "degraded");
  EXPECT_EQ(degraded.status, 503);
  EXPECT_EQ(degraded.json().value("error", ""), "The database is not answering.");
  // A request that needs the database answers with an error instead of waiting for ever
  // (new connections, too, give up: the relay accepts them and then says nothing).
  auto during = ts::get(svc.port(), "/api/user/profile", ts::bearer(token));
  EXPECT_GE(during.status, 500) << during.body;

  relay.resume();
  EXPECT_EQ(healthUntil(svc.port(), "healthy").status, 200);
  int status = 0;
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = ts::get(svc.port(), "/api/user/profile", ts::bearer(token)).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200) << "the service did not serve reads again within 10 s of the database coming back";
}

TEST(DatabaseOutage, ALostListenerIsReestablishedAndEventsPublishedMeanwhileArrive) {
  if (ts::databaseUnderTest() == "sqlite") GTEST_SKIP() << "needs NODARA_TEST_DATABASE=postgresql://...";
  auto url = ts::freshPostgres(ts::databaseUnderTest());
  const std::string name = url.substr(url.rfind('/') + 1);
  ts::ServiceProcess svc({"--owner-email", "listener-owner@example.com", "--stream-keepalive", "1"}, url);
  auto token = signedUpOn(svc, "listener-owner@example.com");
  ts::EventStream stream(svc.port(), "/api/updates/stream");
  ASSERT_EQ(stream.status(), 200);
  for (int i = 0; i < 200 && listeners(name) != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(listeners(name), 1) << "the service never listened for events";

  // The listener's connection is killed and may not come back until the event is stored.
  struct AllowConnections {
    std::string db;
    ~AllowConnections() { admin("ALTER DATABASE " + db + " ALLOW_CONNECTIONS true"); }
  } reopen{name};
  admin("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  EXPECT_EQ(admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND application_name = $2",
                  {name, "nodara-events-listener"}),
            std::vector<std::string>{"t"});
  for (int i = 0; i < 200 && listeners(name) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(listeners(name), 0);

  auto pub = ts::post(svc.port(), "/api/admin/releases", {{"app", "9.9.9"}}, ts::bearer(token));
  ASSERT_EQ(pub.status, 200) << pub.body;
  ASSERT_EQ(listeners(name), 0) << "the event must be stored while nobody listens";

  admin("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  EXPECT_TRUE(stream.waitFor("\"app\":\"9.9.9\"", std::chrono::seconds(30))) << stream.received() << svc.log();
  // Delivered once, though it may reach the service both from the table and as a notification:
  // a keep-alive after it proves the window for a second copy has passed.
  auto keepAlives = [&] {
    const auto& t = stream.received();
    std::size_t n = 0;
    for (auto p = t.find(": keep-alive"); p != std::string::npos; p = t.find(": keep-alive", p + 1)) ++n;
    return n;
  };
  const auto before = keepAlives();
  for (int i = 0; i < 100 && keepAlives() <= before; ++i) stream.waitFor("never sent", std::chrono::milliseconds(100));
  ASSERT_GT(keepAlives(), before) << "no keep-alive within 10 s";
  auto text = stream.received();
  EXPECT_EQ(text.find("9.9.9"), text.rfind("9.9.9")) << text;
}
