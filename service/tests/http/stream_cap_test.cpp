// One user cannot hold an unbounded number of event streams open: the cap is
// met through real HTTP streams, not only at the hub.
#include <memory>
#include <thread>

#include "fixture.hpp"

class StreamCapTest : public ServiceTest {
protected:
  static constexpr int kStreamsPerUser = 16;

  static std::string streamTarget(const std::string& token) {
    auto r = ts::post(port(), "/api/user/stream/ticket", json::object(), ts::bearer(token));
    EXPECT_EQ(r.status, 200) << r.body;
    return "/api/user/stream?ticket=" + r.json().value("ticket", "");
  }
};

TEST_F(StreamCapTest, AUserOverTheCapIsAnswered429AndAClosedStreamFreesItsPlace) {
  auto token = signedUp(email("hoarder"));
  std::vector<std::unique_ptr<ts::EventStream>> held;
  for (int i = 0; i < kStreamsPerUser; ++i) {
    held.push_back(std::make_unique<ts::EventStream>(port(), streamTarget(token)));
    ASSERT_EQ(held.back()->status(), 200) << "stream " << i + 1;
  }
  auto over = ts::get(port(), streamTarget(token));
  EXPECT_EQ(over.status, 429) << over.body;
  EXPECT_EQ(errorOf(over), "Too many open streams for this user.");

  // The cap is per user: somebody else is served meanwhile.
  ts::EventStream neighbour(port(), streamTarget(signedUp(email("neighbour"))));
  EXPECT_EQ(neighbour.status(), 200);

  // Once one stream is closed, the service notices and lets one more in (and only one).
  held.pop_back();
  std::unique_ptr<ts::EventStream> again;
  for (int attempt = 0; attempt < 400 && !again; ++attempt) {
    auto candidate = std::make_unique<ts::EventStream>(port(), streamTarget(token));
    if (candidate->status() == 200) again = std::move(candidate);
    else std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(again) << "no stream was accepted within 10 s of closing one of " << kStreamsPerUser;
  EXPECT_EQ(ts::get(port(), streamTarget(token)).status, 429);
}
