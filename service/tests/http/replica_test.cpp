// Two service processes on one PostgreSQL database: an event published through
// one reaches streams on both.
#include "fixture.hpp"

TEST(Replicas, BothReplicasDeliverAnEventPublishedOnOne) {
  if (ts::databaseUnderTest() == "sqlite") GTEST_SKIP() << "needs NODARA_TEST_DATABASE=postgresql://...";
  auto db = ts::freshPostgres(ts::databaseUnderTest());
  ts::ServiceProcess a({"--owner-email", "replica-owner@example.com"}, db);
  ts::ServiceProcess b({"--owner-email", "replica-owner@example.com"}, db);

  // Sign up through A, confirm through B: the state lives in the database.
  auto r = ts::post(a.port(), "/api/auth/register", {{"email", "replica-owner@example.com"}, {"password", "password123"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto v = ts::post(b.port(), "/api/auth/verify-email",
                    {{"email", "replica-owner@example.com"}, {"code", a.lastCode("replica-owner@example.com")}});
  ASSERT_EQ(v.status, 200) << v.body;
  auto token = v.json()["token"].get<std::string>();

  // A ticket from A opens a stream on B.
  auto ticket = ts::post(a.port(), "/api/user/stream/ticket", json::object(), ts::bearer(token)).json()["ticket"];
  ts::EventStream onB(b.port(), "/api/user/stream?ticket=" + ticket.get<std::string>());
  ts::EventStream onA(a.port(), "/api/updates/stream");
  ASSERT_EQ(onB.status(), 200);
  auto pub = ts::post(a.port(), "/api/admin/releases", {{"app", "7.7.7"}}, ts::bearer(token));
  ASSERT_EQ(pub.status, 200) << pub.body;
  EXPECT_TRUE(onA.waitFor("7.7.7")) << a.log();
  EXPECT_TRUE(onB.waitFor("7.7.7")) << b.log();
  // Each replica delivers it once.
  onA.waitFor(": keep-alive", std::chrono::milliseconds(300));
  auto count = [](const std::string& s) {
    size_t n = 0;
    for (size_t p = s.find("7.7.7"); p != std::string::npos; p = s.find("7.7.7", p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(onA.received()), 1u);
  EXPECT_EQ(count(onB.received()), 1u);
}
