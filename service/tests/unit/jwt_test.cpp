/*
 * Tests Jwt signing and verification with explicit issue and check times, and uses the base64url
 * helpers to take tokens apart and rebuild them.
 */
#include <gtest/gtest.h>

#include "access/jwt.hpp"
#include "util/random.hpp"

using namespace nodara::svc;

namespace {
const nlohmann::json kClaims = {{"sub", "u1"},           {"email", "a@example.com"}, {"name", "A"},
                                {"avatar_url", ""},      {"provider", "local"},      {"global_role", "user"}};
}

TEST(Jwt, SignedTokenVerifiesWithItsClaimsUntilItExpires) {
  Jwt jwt("k1");
  auto token = jwt.sign(kClaims, 3600, 1000);
  auto claims = jwt.verify(token, 1000);
  ASSERT_TRUE(claims);
  for (auto& [k, v] : kClaims.items()) EXPECT_EQ((*claims)[k], v) << k;
  EXPECT_EQ((*claims)["iat"], 1000);
  // exp is iat plus the lifetime (1000 + 3600 = 4600); the token is valid at 4599 and refused at
  // 4600.
  EXPECT_EQ((*claims)["exp"], 4600);
  EXPECT_TRUE(jwt.verify(token, 4599));
  EXPECT_FALSE(jwt.verify(token, 4600));

  // The header is the standard HS256 one.
  std::string header;
  ASSERT_TRUE(base64UrlDecode(token.substr(0, token.find('.')), header));
  EXPECT_EQ(nlohmann::json::parse(header)["alg"], "HS256");
}

TEST(Jwt, RejectsTamperedForeignAndMalformedTokens) {
  Jwt jwt("k1");
  auto token = jwt.sign(kClaims, 3600, 1000);
  auto dot1 = token.find('.'), dot2 = token.rfind('.');

  auto forged = kClaims;
  forged["global_role"] = "owner";
  forged["exp"] = 999999;
  std::string swappedPayload =
      token.substr(0, dot1 + 1) + base64UrlEncode(forged.dump()) + token.substr(dot2);
  // An "alg":"none" header with the original payload and an empty signature.
  std::string noneAlg = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + token.substr(dot1, dot2 - dot1) + ".";
  std::string flipped = token;
  // Swaps the last signature character between 'A' and 'B', so it always changes.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';

  // The list covers a forged payload with the old signature, alg none, a changed signature,
  // another key, the wrong number of parts, and a trailing extra character.
  for (const std::string& bad : {swappedPayload, noneAlg, flipped, Jwt("k2").sign(kClaims, 3600, 1000),
                                 std::string(""), std::string("a.b"), std::string("a.b.c.d"), token + "x"}) {
    EXPECT_FALSE(jwt.verify(bad, 1000)) << bad;
  }
}

TEST(Jwt, TokenWithoutSubjectIsRefused) {
  Jwt jwt("k");
  // The signature is valid, but a token without "sub" is still refused.
  EXPECT_FALSE(jwt.verify(jwt.sign({{"email", "x"}}, 60, 0), 1));
}
