/*
 * Unit tests for verification codes, the sliding-window rate limiter and Argon2id password
 * hashing. Times are passed in as millisecond numbers, so no clock is involved.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "auth/code_rules.hpp"
#include "auth/password.hpp"
#include "access/rate_limit.hpp"
#include "util/random.hpp"

using namespace nodara::svc;

TEST(CodeRules, CodesAreSixDigitsAndVary) {
  // sodium_init returns 0 or 1 once the library is ready and -1 on failure.
  ASSERT_GE(sodium_init(), 0);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto c = randomCode();
    EXPECT_TRUE(CodeRules::wellFormed(c)) << c;
    seen.insert(c);
  }
  // 200 draws from a million six-digit values; allowing up to ten repeats still catches a constant
  // or narrow generator.
  EXPECT_GT(seen.size(), 190u);
  for (const char* bad : {"12345", "1234567", "12a456", " 123456", ""}) EXPECT_FALSE(CodeRules::wellFormed(bad));
}

TEST(CodeRules, ChecksCodeExpiryAndWrongTries) {
  CodeRules rules("key", 15 * 60'000);
  auto p = rules.issue("a@example.com", "registration", "012345", 1'000);
  // expiresAt is the issue time plus the lifetime: 1'000 + 900'000 = 901'000.
  EXPECT_EQ(p.expiresAt, 1'000 + 15 * 60'000);
  EXPECT_NE(p.codeHash, "012345");  // never kept in the clear
  EXPECT_EQ(rules.check(p, "012345", 2'000), CodeCheck::Accepted);
  EXPECT_EQ(rules.check(p, "012346", 2'000), CodeCheck::Wrong);
  EXPECT_EQ(rules.check(p, "12345", 2'000), CodeCheck::Wrong);
  // Expiry is inclusive: at exactly expiresAt the right code is already Expired.
  EXPECT_EQ(rules.check(p, "012345", p.expiresAt), CodeCheck::Expired);
  // Below the limit the right code still passes; at the limit even the right code is refused.
  p.attempts = CodeRules::kMaxWrongTries - 1;
  EXPECT_EQ(rules.check(p, "012345", 2'000), CodeCheck::Accepted);
  p.attempts = CodeRules::kMaxWrongTries;
  EXPECT_EQ(rules.check(p, "012345", 2'000), CodeCheck::TooManyTries);
  // Another key gives another hash: a code from one deployment is worthless on another.
  EXPECT_NE(CodeRules("other", 1).hash("012345"), p.codeHash);
}

TEST(RateLimiter, SlidingWindowPerKey) {
  RateLimiter rl;
  RateLimiter::Rule rule{3, 1'000};
  EXPECT_TRUE(rl.allow("a", rule, 0));
  EXPECT_TRUE(rl.allow("a", rule, 100));
  EXPECT_TRUE(rl.wouldAllow("a", rule, 200));
  EXPECT_TRUE(rl.allow("a", rule, 200));
  // Hits at 0, 100 and 200 fill the quota of 3 per 1'000 ms; wouldAllow checks without recording a
  // hit.
  EXPECT_FALSE(rl.wouldAllow("a", rule, 300));
  EXPECT_FALSE(rl.allow("a", rule, 300));
  EXPECT_TRUE(rl.allow("b", rule, 300));  // other keys are independent
  // At 1'001 the hit at 0 is older than 1'000 ms; at 1'002 the hits at 100, 200 and 1'001 fill the
  // window again.
  EXPECT_TRUE(rl.allow("a", rule, 1'001));  // the first hit left the window
  EXPECT_FALSE(rl.allow("a", rule, 1'002));
  rl.reset("a");
  EXPECT_TRUE(rl.allow("a", rule, 1'003));
}

TEST(RateLimiter, ResendCooldownIsOneMinute) {
  RateLimiter rl;
  EXPECT_TRUE(rl.allow("resend:x", limits::kResendCooldown, 0));
  // A second hit 1 ms before the full minute is refused; at 60'000 it passes.
  EXPECT_FALSE(rl.allow("resend:x", limits::kResendCooldown, 59'999));
  EXPECT_TRUE(rl.allow("resend:x", limits::kResendCooldown, 60'000));
}

TEST(PasswordHasher, Argon2idHashesVerifyOnlyTheirPassword) {
  ASSERT_GE(sodium_init(), 0);
  PasswordHasher h(1, 8192);
  auto a = h.hash("correct horse");
  // The result is a self-describing string that starts with the algorithm name.
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
  EXPECT_NE(a, h.hash("correct horse"));  // salted
  EXPECT_TRUE(h.verify(a, "correct horse"));
  EXPECT_FALSE(h.verify(a, "correct horsE"));
  EXPECT_FALSE(h.verify("", "x"));
  EXPECT_FALSE(h.verify("garbage", "x"));
  // A hash made with other limits still verifies: the limits live in the hash.
  EXPECT_TRUE(PasswordHasher(2, 16384).verify(a, "correct horse"));
}
