/*
 * Runs one service with a keep-alive interval of 1 and a signed-up owner, then checks event
 * streams end to end: delivery of a release announced by another request, single-use tickets,
 * replay after reconnecting with a last event id, and who may announce. ShutdownTest starts a
 * service of its own and checks that SIGTERM ends open streams and the process. StreamTest's tests
 * share their service, so each uses fresh accounts and new version numbers.
 */
#include "fixture.hpp"

class StreamTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    startService({"--owner-email", "owner@example.com", "--stream-keepalive", "1"});
    // This must follow startService, since sign-up goes through the running service; the account
    // using the --owner-email address is the one allowed to announce releases.
    ownerToken_ = signedUp("owner@example.com");
  }
  static std::string ticketFor(const std::string& token) {
    auto r = ts::post(port(), "/api/user/stream/ticket", json::object(), ts::bearer(token));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("ticket", "");
  }
  static long long announce(const std::string& version, const std::string& channel = "stable") {
    auto r = ts::post(port(), "/api/admin/releases", {{"app", version}, {"channel", channel}}, ts::bearer(ownerToken_));
    EXPECT_EQ(r.status, 200) << r.body;
    // The reply's id is the event id that streams send on their id: lines; 0 if the reply has
    // none.
    return r.json().value("id", 0LL);
  }
  static inline std::string ownerToken_;
};

TEST_F(StreamTest, UserStreamReceivesAnEventPublishedByAnotherRequest) {
  auto token = signedUp(email("listener"));
  ts::EventStream stream(port(), "/api/user/stream?ticket=" + ticketFor(token));
  ASSERT_EQ(stream.status(), 200);
  EXPECT_NE(stream.head().find("text/event-stream"), std::string::npos);
  auto id = announce("2.0.0");
  // The whole frame is expected: one compact JSON data line plus the blank line that ends an
  // event.
  ASSERT_TRUE(stream.waitFor("data: {\"app\":\"2.0.0\",\"channel\":\"stable\"}\n\n")) << stream.received();
  EXPECT_NE(stream.received().find("id: " + std::to_string(id) + "\n"), std::string::npos);
  // Keep-alive comments flow while nothing happens.
  EXPECT_TRUE(stream.waitFor(": keep-alive\n\n"));
  // version.json reports the release just announced.
  EXPECT_EQ(ts::get(port(), "/version.json").json()["app"], "2.0.0");
}

TEST_F(StreamTest, TicketsAreSingleUseAndBoundToTheirHolder) {
  auto token = signedUp(email("ticket"));
  auto ticket = ticketFor(token);
  ts::EventStream first(port(), "/api/user/stream?ticket=" + ticket);
  EXPECT_EQ(first.status(), 200);
  // The same ticket is refused while the first stream is still open.
  auto again = ts::get(port(), "/api/user/stream?ticket=" + ticket);
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(ts::get(port(), "/api/user/stream?ticket=made-up").status, 401);
  EXPECT_EQ(ts::get(port(), "/api/user/stream").status, 401);
  // A ticket request with no bearer token is refused as well.
  EXPECT_EQ(ts::post(port(), "/api/user/stream/ticket", json::object()).status, 401);
  // Two streams of one user are both served.
  ts::EventStream second(port(), "/api/user/stream?ticket=" + ticketFor(token));
  EXPECT_EQ(second.status(), 200);
  announce("2.0.1");
  EXPECT_TRUE(first.waitFor("2.0.1"));
  EXPECT_TRUE(second.waitFor("2.0.1"));
}

TEST_F(StreamTest, ReconnectingWithLastEventIdReplaysWhatWasMissed) {
  // Only the events after seen must be replayed, in id order, beta channel included; events from
  // earlier tests in the suite have lower ids than seen.
  auto seen = announce("3.0.0");
  auto missed1 = announce("3.0.1");
  auto missed2 = announce("3.1.0-beta", "beta");
  ts::EventStream pub(port(), "/api/updates/stream", {{"Last-Event-ID", std::to_string(seen)}});
  ASSERT_TRUE(pub.waitFor("3.1.0-beta")) << pub.received();
  auto text = pub.received();
  // The closing quote ties the match to the JSON version value.
  EXPECT_EQ(text.find("3.0.0\""), std::string::npos);
  EXPECT_LT(text.find("id: " + std::to_string(missed1)), text.find("id: " + std::to_string(missed2)));
  // Live events follow the replay.
  announce("3.1.1");
  EXPECT_TRUE(pub.waitFor("3.1.1"));

  auto token = signedUp(email("resumer"));
  // The user stream takes the same resume point as a lastEventId query parameter.
  ts::EventStream mine(port(), "/api/user/stream?ticket=" + ticketFor(token) + "&lastEventId=" + std::to_string(seen));
  EXPECT_TRUE(mine.waitFor("id: " + std::to_string(missed2) + "\n"));
}

TEST_F(StreamTest, OnlyStaffAnnounceReleases) {
  auto token = signedUp(email("plain"));
  auto r = ts::post(port(), "/api/admin/releases", {{"app", "9.9.9"}}, ts::bearer(token));
  EXPECT_EQ(r.status, 403);
  // The owner passes the staff check, so this 400 comes from the unknown channel.
  EXPECT_EQ(ts::post(port(), "/api/admin/releases", {{"app", "9.9.9"}, {"channel", "nightly"}}, ts::bearer(ownerToken_)).status,
            400);
}

class ShutdownTest : public ServiceTest {
protected:
  static void SetUpTestSuite() { startService(); }
};

TEST_F(ShutdownTest, SigtermClosesStreamsAndExitsCleanly) {
  ts::EventStream pub(port(), "/api/updates/stream");
  ASSERT_EQ(pub.status(), 200);
  // terminate() returns the exit status; after it the open stream must be closed and the log must
  // contain stopped.
  EXPECT_EQ(service().terminate(), 0) << service().log();
  EXPECT_TRUE(pub.waitClosed());
  EXPECT_NE(service().log().find("stopped"), std::string::npos);
}
