// The abuse limits as shipped: every suite here runs its own service with the
// default limits (the other HTTP tests raise the per-client ones, since they all
// come from one address), so each limit is met at its real size.
#include "fixture.hpp"

class DefaultLimitsService : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<ts::ServiceProcess>(std::vector<std::string>{}, std::string{}, true);
  }
  static ts::Reply login(const std::string& mail, const std::string& password) {
    return ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", password}});
  }
  // Repeats `attempt` until it answers anything but `usual` (at most `limit` + 5 times);
  // answers how many usual answers came before it and the first other answer.
  template <typename Attempt>
  static std::pair<int, ts::Reply> untilRefused(int limit, int usual, Attempt attempt) {
    for (int i = 0; i < limit + 5; ++i) {
      auto r = attempt(i);
      if (r.status != usual) return {i, r};
    }
    return {limit + 5, ts::Reply{}};
  }
};

class LoginLockoutTest : public DefaultLimitsService {};

TEST_F(LoginLockoutTest, TenFailuresLockTheAddressEvenForTheRightPasswordAndOnlyThatAddress) {
  auto target = email("lockout");
  auto bystander = email("bystander");
  signedUp(target, "right-password");
  signedUp(bystander, "right-password");
  auto [failures, refused] =
      untilRefused(10, 401, [&](int) { return login(target, "wrong-password"); });
  EXPECT_EQ(failures, 10);
  EXPECT_EQ(refused.status, 429) << refused.body;
  auto locked = login(target, "right-password");
  EXPECT_EQ(locked.status, 429) << locked.body;
  EXPECT_EQ(errorOf(locked), "Too many failed sign-in attempts for this account. Please try again later.");
  EXPECT_EQ(login(bystander, "right-password").status, 200);
}

class ClientLoginLimitTest : public DefaultLimitsService {};

TEST_F(ClientLoginLimitTest, SixtySignInAttemptsPerClientThenEveryAddressWaits) {
  auto real = email("client-real");
  signedUp(real, "right-password");
  // Each attempt names another address, so no single address is locked.
  auto [answered, refused] =
      untilRefused(60, 401, [&](int i) { return login(email("client-probe-" + std::to_string(i)), "guess-123"); });
  EXPECT_EQ(answered, 60);
  EXPECT_EQ(refused.status, 429) << refused.body;
  auto r = login(real, "right-password");
  EXPECT_EQ(r.status, 429) << r.body;
  EXPECT_EQ(errorOf(r), "Too many sign-in attempts. Please try again later.");
}

class AddressMailLimitTest : public DefaultLimitsService {};

TEST_F(AddressMailLimitTest, TenCodesPerAddressPerHourAndOtherAddressesStillGetTheirs) {
  auto flooded = email("flooded");
  signedUp(flooded);  // the registration code is the first mail
  auto [accepted, refused] = untilRefused(9, 200, [&](int i) {
    return ts::post(port(), "/api/auth/forgot-password",
                    {{"email", flooded}, {"newPassword", "new-password-" + std::to_string(i)}});
  });
  EXPECT_EQ(accepted, 9);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(errorOf(refused), "Too many codes requested. Please try again later.");
  EXPECT_EQ(service().lastMail(flooded).count, 10);

  auto other = email("unaffected");
  EXPECT_EQ(registerAccount(other).status, 200);
  EXPECT_EQ(service().lastMail(other).count, 1);
}

class ClientMailLimitTest : public DefaultLimitsService {};

TEST_F(ClientMailLimitTest, ThirtyCodesPerClientPerHourWhateverTheAddress) {
  std::vector<std::string> addresses;
  auto [accepted, refused] = untilRefused(30, 200, [&](int i) {
    addresses.push_back(email("spray-" + std::to_string(i)));
    return registerAccount(addresses.back());
  });
  EXPECT_EQ(accepted, 30);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(errorOf(refused), "Too many codes requested. Please try again later.");
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(service().lastMail(addresses.back()).count, 0) << "the refused request was mailed anyway";
  EXPECT_EQ(service().lastMail(addresses.front()).count, 1);
}

class CodeGuessLimitTest : public DefaultLimitsService {};

TEST_F(CodeGuessLimitTest, FiveWrongGuessesEndTheCodeAndTheRightOneNoLongerWorks) {
  auto mail = email("guessed");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto code = service().lastCode(mail);
  ASSERT_EQ(code.size(), 6u);
  const std::string wrong = code == "123456" ? "654321" : "123456";
  std::vector<std::string> answers;
  for (int i = 0; i < 5; ++i)
    answers.push_back(errorOf(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", wrong}})));
  const std::string invalid = "Invalid verification code.";
  const std::string tooMany = "Too many wrong attempts. Please request a new code.";
  EXPECT_EQ(answers, (std::vector<std::string>{invalid, invalid, invalid, invalid, tooMany}));
  auto right = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", code}});
  EXPECT_EQ(right.status, 400) << right.body;
  EXPECT_EQ(errorOf(right), tooMany);
  EXPECT_EQ(login(mail, "password123").status, 403) << "the account must still be unconfirmed";
}

class CodeCheckClientLimitTest : public DefaultLimitsService {};

TEST_F(CodeCheckClientLimitTest, SixtyCodeChecksPerClientWhateverTheAddress) {
  // Spread over many addresses, one client's guesses would otherwise meet only each code's own tries.
  auto [answered, refused] = untilRefused(60, 400, [&](int i) {
    const bool reset = i % 2 == 1;
    return ts::post(port(), reset ? "/api/auth/reset-password" : "/api/auth/verify-email",
                    {{"email", email("probe-" + std::to_string(i))}, {"code", "123456"}});
  });
  EXPECT_EQ(answered, 60);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(errorOf(refused), "Too many code attempts. Please try again later.");
  for (const char* path : {"/api/auth/verify-email", "/api/auth/reset-password"}) {
    auto r = ts::post(port(), path, {{"email", email("late-probe")}, {"code", "123456"}});
    EXPECT_EQ(r.status, 429) << path << ": " << r.body;
  }
}
