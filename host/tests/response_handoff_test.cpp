/*
 * Tests ResponseHandoff, which holds response bodies under single-use addresses on an app origin.
 * hold returns an address. read serves either the whole body or one byte range, and drops the body
 * once its last byte has been served. Held bodies also expire by age and are evicted oldest first
 * past a byte cap. Most calls pass explicit time points, so expiry is checked without waiting.
 */
#include "app/response_handoff.h"

#include <gtest/gtest.h>

#include <set>

namespace nodara::host {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view kOrigin = "nodara-app://localhost";

// Strips the origin so read receives only the path, as a request for that address would carry.
std::string path_of(const std::string& url) { return url.substr(kOrigin.size()); }
// A Piece names a slice of a shared body by offset and length; this copies the slice out for
// comparison.
std::string text_of(const ResponseHandoff::Piece& piece) { return piece.bytes->substr(piece.offset, piece.length); }

TEST(ResponseHandoff, AnAddressServesItsBodyUntilReadToTheEndAndNamesNothingElse) {
  ResponseHandoff handoff{std::string(kOrigin)};
  const auto t0 = ResponseHandoff::Clock::now();
  const std::string url = handoff.hold("first body", t0);
  const std::string other = handoff.hold("second body", t0);
  ASSERT_TRUE(url.starts_with(std::string(kOrigin) + "/.response-body/")) << url;
  EXPECT_NE(url, other);

  const std::string id = path_of(url).substr(ResponseHandoff::kPathPrefix.size());
  // Each wrong path is a near miss: an empty id, the id one character short, one character extra,
  // another file, or the id without the prefix.
  for (const std::string& wrong : {std::string("/.response-body/"), "/.response-body/" + id.substr(1),
                                   "/.response-body/" + id + "x", std::string("/index.html"), "/" + id}) {
    EXPECT_FALSE(handoff.read(wrong, "", t0)) << wrong;
  }
  auto whole = handoff.read(path_of(url), "", t0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(text_of(*whole), "first body");
  // A read without a range serves the whole body, which reaches its last byte, so the address is
  // gone afterwards.
  EXPECT_FALSE(handoff.read(path_of(url), "", t0)) << "a second read of the same address";
  EXPECT_EQ(text_of(*handoff.read(path_of(other), "", t0)), "second body");
  EXPECT_EQ(handoff.held_bytes(), 0u);
}

TEST(ResponseHandoff, ABodyIsReadInPiecesAndGoesWithItsLastByte) {
  ResponseHandoff handoff{std::string(kOrigin)};
  const std::string path = path_of(handoff.hold("0123456789"));
  const struct {
    const char* range;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"bytes=0-3", "0123"},  {"bytes=2-2", "2"},    {"bytes=4-", "456789"}, {"bytes=10-12", nullptr},
      {"bytes=5-4", nullptr}, {"bytes=-3", nullptr}, {"bytes=a-3", nullptr}, {"items=0-3", nullptr},
      {"bytes=0-3,5-6", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    // Each case gets a fresh body because a read reaching the end, such as bytes=4-, would remove
    // it and spoil later cases.
    const std::string holder = path_of(handoff.hold("0123456789"));
    auto piece = handoff.read(holder, c.range);
    EXPECT_EQ(piece ? text_of(*piece) : "<refused>", c.expected ? c.expected : "<refused>");
  }
  // In order, as the page reads it: the address stops working once the end has been served.
  EXPECT_EQ(text_of(*handoff.read(path, "bytes=0-3")), "0123");
  EXPECT_EQ(text_of(*handoff.read(path, "bytes=4-7")), "4567");
  // The end is clamped to the body, so 8-99 on ten bytes serves "89". Because that reaches the
  // last byte, the following read is refused.
  auto last = handoff.read(path, "bytes=8-99");
  ASSERT_TRUE(last);
  EXPECT_EQ(text_of(*last), "89");
  EXPECT_EQ(last->total(), 10u);
  EXPECT_FALSE(handoff.read(path, "bytes=0-3"));
}

TEST(ResponseHandoff, AddressesAreUnguessable) {
  ResponseHandoff handoff{std::string(kOrigin)};
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(handoff.hold("x"));
  EXPECT_EQ(seen.size(), 200u);
  // Every id is 48 characters after the prefix; the first address in sorted order is the one
  // measured.
  EXPECT_EQ(path_of(*seen.begin()).size(), ResponseHandoff::kPathPrefix.size() + 48);
}

TEST(ResponseHandoff, BodiesNobodyReadsAreForgotten) {
  ResponseHandoff handoff{std::string(kOrigin)};
  const auto t0 = ResponseHandoff::Clock::now();
  const std::string old_url = handoff.hold("old", t0);
  // Held exactly kKeepFor after the first body, this one is still within its time when read one
  // second after the first has expired.
  const std::string kept_url = handoff.hold("kept", t0 + ResponseHandoff::kKeepFor);
  EXPECT_FALSE(handoff.read(path_of(old_url), "", t0 + ResponseHandoff::kKeepFor + 1s)) << "expired";
  EXPECT_TRUE(handoff.read(path_of(kept_url), "", t0 + ResponseHandoff::kKeepFor + 1s));

  // Beyond the cap the oldest bodies go first, whatever their age.
  const std::string chunk(ResponseHandoff::kMaxHeldBytes / 3, 'z');
  std::vector<std::string> urls;
  // Each chunk is a third of the cap, so holding the fourth exceeds it and evicts the first, even
  // though all four share one time point.
  for (int i = 0; i < 4; ++i) urls.push_back(handoff.hold(chunk, t0));
  EXPECT_LE(handoff.held_bytes(), ResponseHandoff::kMaxHeldBytes);
  EXPECT_FALSE(handoff.read(path_of(urls[0]), "", t0));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(handoff.read(path_of(urls[i]), "", t0)) << i;
}

}  // namespace
}  // namespace nodara::host
