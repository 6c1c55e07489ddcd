// One client address cannot hold every socket of the service: past its caps on
// connections and open streams it is told so at once instead of being left waiting.
#include <memory>
#include <thread>

#include "fixture.hpp"

namespace {

constexpr int kConnections = 6;
constexpr int kStreams = 2;

// An idle connection: open, nothing sent yet.
std::unique_ptr<ts::tcp::socket> idleConnection(ts::net::io_context& ioc, unsigned short port) {
  auto s = std::make_unique<ts::tcp::socket>(ioc);
  s->connect(ts::tcp::endpoint(ts::net::ip::make_address("127.0.0.1"), port));
  return s;
}

std::string bodyOf(ts::EventStream& s) {
  s.waitClosed();
  return s.received();
}

}  // namespace

class ConnectionCapTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    startService({"--connections-per-client", std::to_string(kConnections), "--streams-per-client",
                  std::to_string(kStreams)});
  }

  static std::string streamTarget(const std::string& token) {
    auto r = ts::post(port(), "/api/user/stream/ticket", json::object(), ts::bearer(token));
    EXPECT_EQ(r.status, 200) << r.body;
    return "/api/user/stream?ticket=" + r.json().value("ticket", "");
  }
};

TEST_F(ConnectionCapTest, AnAddressOverItsConnectionCapIsAnswered429AndAClosedOneFreesItsPlace) {
  ts::net::io_context ioc;
  std::vector<std::unique_ptr<ts::tcp::socket>> held;
  for (int i = 0; i < kConnections; ++i) held.push_back(idleConnection(ioc, port()));

  // The next one is refused with an answer it can read, not left hanging.
  ts::EventStream over(port(), "/api/health");
  EXPECT_EQ(over.status(), 429) << over.head();
  auto body = json::parse(bodyOf(over), nullptr, false);
  EXPECT_EQ(body.value("error", ""), "Too many connections from this address.") << over.received();

  // A connection that goes away gives its place back (the service notices asynchronously).
  held.pop_back();
  int status = 0;
  for (int attempt = 0; attempt < 400 && status != 200; ++attempt) {
    ts::EventStream again(port(), "/api/health");
    status = again.status();
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(status, 200) << "no connection was accepted within 10 s of closing one of " << kConnections;
}

// A service of its own, so connections the test before left closing cannot count here.
class StreamAddressCapTest : public ConnectionCapTest {};

TEST_F(StreamAddressCapTest, AnAddressOverItsStreamCapIsAnswered429WhateverTheUser) {
  // Different users, one address: the per-user cap does not apply, the per-address one does.
  std::vector<std::unique_ptr<ts::EventStream>> held;
  for (int i = 0; i < kStreams; ++i) {
    held.push_back(std::make_unique<ts::EventStream>(port(), streamTarget(signedUp(email("streamer")))));
    ASSERT_EQ(held.back()->status(), 200) << "stream " << i + 1;
  }
  auto token = signedUp(email("one-too-many"));
  ts::EventStream over(port(), streamTarget(token));
  EXPECT_EQ(over.status(), 429) << over.head();
  auto body = json::parse(bodyOf(over), nullptr, false);
  EXPECT_EQ(body.value("error", ""), "Too many open streams from this address.") << over.received();
  // Plain requests still go through meanwhile.
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).status, 200);

  held.pop_back();
  int status = 0;
  for (int attempt = 0; attempt < 400 && status != 200; ++attempt) {
    ts::EventStream again(port(), streamTarget(token));
    status = again.status();
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(status, 200) << "no stream was accepted within 10 s of closing one of " << kStreams;
}
