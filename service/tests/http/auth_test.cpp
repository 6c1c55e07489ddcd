/*
 * Drives the running service over HTTP to check the account lifecycle: registration with mailed
 * six-digit codes, e-mail verification, login, password reset and change, moving the sign-in
 * address, token checks and rate limits. Each test draws fresh addresses from email(), so accounts
 * never collide, while the tests of one suite share one service process that SetUp starts lazily.
 * CodeExpiryTest and SmtpTest call startService from SetUpTestSuite with their own command-line
 * settings, so the fixture's default start is skipped for them. Codes are read back from the
 * service's captured mail through lastMail and lastCode, except in SmtpTest, which parses them out
 * of the raw message a fake SMTP server received.
 */
#include <regex>

#include "fixture.hpp"
#include "support/fake_smtp.hpp"

using ts::http::verb;

class AuthTest : public ServiceTest {};

TEST_F(AuthTest, RegisterVerifyAndLogInWithSignedClaims) {
  auto mail = email("alice");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto m = service().lastMail(mail);
  EXPECT_EQ(m.subject, "Your Nodara verification code");
  ASSERT_EQ(m.code.size(), 6u);
  // The mailed body must contain the same code the service recorded.
  EXPECT_NE(m.body.find(m.code), std::string::npos);

  // Not verified yet: 403 with the code the client switches on.
  auto login = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "password123"}});
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(errorOf(login), "email_not_verified");

  auto verified = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", m.code}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  // claimsOf decodes the payload without checking the signature, so these checks cover content
  // only; signatures are exercised in TokensMustBePresentValidAndUntampered.
  auto claims = claimsOf(verified.json()["token"]);
  EXPECT_FALSE(claims.value("sub", "").empty());
  EXPECT_EQ(claims["email"], mail);
  // registerAccount sends the local part as the name, for example "alice-4242-1".
  EXPECT_EQ(claims["name"], mail.substr(0, mail.find('@')));
  EXPECT_EQ(claims["provider"], "local");
  EXPECT_EQ(claims["global_role"], "user");
  EXPECT_TRUE(claims.contains("avatar_url"));
  // With both defaults at 0, a token missing exp fails here, because 0 is not greater than iat or
  // 0.
  EXPECT_GT(claims.value("exp", 0LL), claims.value("iat", 0LL));

  // E-mail addresses are matched without regard to case or surrounding blanks.
  login = ts::post(port(), "/api/auth/login", {{"email", "  " + mail + " "}, {"password", "password123"}});
  ASSERT_EQ(login.status, 200) << login.body;
  // The same sub claim shows the padded, differently written address reached the same account.
  EXPECT_EQ(claimsOf(login.json()["token"])["sub"], claims["sub"]);
}

TEST_F(AuthTest, OwnerEmailGetsTheOwnerRole) {
  // The address is fixed rather than drawn from email(), because it must match the --owner-email
  // setting exactly.
  auto token = signedUp("owner@example.com");
  EXPECT_EQ(claimsOf(token)["global_role"], "owner");
}

// A plain TEST without the fixture: the ServiceProcess constructor is expected to throw
// runtime_error, so ADD_FAILURE runs only if construction returns.
TEST(ServiceStart, AMalformedOwnerEmailStopsTheServiceNamingTheSetting) {
  try {
    ts::ServiceProcess bad({"--owner-email", "not-an-address"});
    ADD_FAILURE() << "the service started with a malformed owner e-mail";
  } catch (const std::runtime_error& e) {
    // Only a substring is matched, so other text around the service's message may vary.
    EXPECT_NE(std::string(e.what()).find("--owner-email: expected an e-mail address"), std::string::npos) << e.what();
  }
}

TEST_F(AuthTest, BadRegistrationsAreRefusedWithFieldErrors) {
  auto taken = email("taken");
  // Registered and confirmed first so the last case meets an existing account and gets 409.
  signedUp(taken);
  struct Case {
    std::string body;
    int status;
    std::string field, message;
  };
  // Bodies are serialized by hand and sent with ts::request, so missing fields and wrong types
  // such as the number 42 reach the service unchanged.
  const std::vector<Case> cases = {
      {json{{"email", "not-an-address"}, {"password", "password123"}}.dump(), 400, "email", "Enter a valid email address."},
      {json{{"email", email("short")}, {"password", "short"}}.dump(), 400, "password",
       "Password must be at least 8 characters long."},
      {json{{"password", "password123"}}.dump(), 400, "email", "The email field is required."},
      {json{{"email", 42}, {"password", "password123"}}.dump(), 400, "email", "The email field must be a string."},
      {json{{"email", taken}, {"password", "password123"}}.dump(), 409, "email", "An account with this email already exists."},
  };
  for (const auto& c : cases) {
    auto r = ts::request(port(), verb::post, "/api/auth/register", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    EXPECT_EQ(firstFieldError(r, c.field), c.message) << c.body;
  }
  // A truncated document must yield the JSON parse error, not a field error.
  auto malformed = ts::request(port(), verb::post, "/api/auth/register", "{\"email\":");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(errorOf(malformed), "Malformed JSON body.");
  // A body of 1024 * 1024 + 10 = 1,048,586 spaces is expected to be rejected as too large before
  // any parsing.
  auto huge = ts::request(port(), verb::post, "/api/auth/register", std::string(1024 * 1024 + 10, ' '));
  EXPECT_EQ(huge.status, 413);
}

TEST_F(AuthTest, WrongPasswordIsRefusedAndRepeatedFailuresAreLimited) {
  auto mail = email("guess");
  signedUp(mail);
  auto r = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "wrong-password"}});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(errorOf(r), "Invalid email or password.");
  // An address with no account gets the same 401 as a wrong password.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", email("nobody")}, {"password", "x"}}).status, 401);
  // One failure at the first login plus nine here makes ten for this address.
  for (int i = 0; i < 9; ++i) ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "wrong-password"}});
  // Ten failures: even the right password waits now.
  r = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "password123"}});
  EXPECT_EQ(r.status, 429);
}

TEST_F(AuthTest, CodesAreSingleUseAndDieAfterFiveWrongTries) {
  auto mail = email("codes");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto code = service().lastCode(mail);
  // Picks a six-digit guess that is guaranteed to differ from the real code.
  std::string wrong = code == "000000" ? "111111" : "000000";
  // Tries one to four report a plain invalid code; the limit is reached on the fifth.
  for (int i = 1; i <= 4; ++i) {
    auto r = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", wrong}});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(errorOf(r), "Invalid verification code.") << i;
  }
  // Only the message of the fifth try is checked, not its status.
  auto fifth = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", wrong}});
  EXPECT_EQ(errorOf(fifth), "Too many wrong attempts. Please request a new code.");
  // After exhaustion even the correct code is refused, so the code is dead, not merely throttled.
  auto right = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", code}});
  EXPECT_EQ(right.status, 400);
  EXPECT_EQ(errorOf(right), "Too many wrong attempts. Please request a new code.");

  // A new code works once.
  ASSERT_EQ(ts::post(port(), "/api/auth/resend-code", {{"email", mail}, {"type", "registration"}}).status, 200);
  auto fresh = service().lastCode(mail);
  EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", fresh}}).status, 200);
  // Using the fresh code a second time fails: each code confirms once.
  EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", fresh}}).status, 400);
}

TEST_F(AuthTest, ResendKnowsFourTypesAndWaitsAMinuteBetweenResends) {
  auto mail = email("resend");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto first = service().lastCode(mail);
  auto r = ts::post(port(), "/api/auth/resend-code", {{"email", mail}, {"type", "registration"}});
  ASSERT_EQ(r.status, 200) << r.body;
  // Two messages: the registration mail and this resend.
  EXPECT_EQ(service().lastMail(mail).count, 2);
  // The replaced code no longer works... unless the new one happens to be equal.
  if (service().lastCode(mail) != first) {
    EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", first}}).status, 400);
  }
  // An immediate second resend is refused, and the unchanged count of 2 shows no mail went out.
  r = ts::post(port(), "/api/auth/resend-code", {{"email", mail}, {"type", "registration"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(errorOf(r), "Please wait a minute before requesting another code.");
  EXPECT_EQ(service().lastMail(mail).count, 2);

  // The three other types are known but have nothing pending; an unknown type is a field error.
  struct Case {
    std::string type;
    int status;
    std::string error, typeError;
  };
  const std::string nothingPending = "There is no pending request for this email. Please start again.";
  // This address has no account and no pending request yet.
  auto other = email("resend-other");
  for (const auto& c : std::vector<Case>{{"reset_password", 400, nothingPending, ""},
                                         {"link_native", 400, nothingPending, ""},
                                         {"update_email", 400, nothingPending, ""},
                                         {"bogus", 400, "", "Unknown code type."}}) {
    auto rr = ts::post(port(), "/api/auth/resend-code", {{"email", other}, {"type", c.type}});
    EXPECT_EQ(rr.status, c.status) << c.type << " " << rr.body;
    EXPECT_EQ(errorOf(rr), c.error) << c.type;
    EXPECT_EQ(firstFieldError(rr, "type"), c.typeError) << c.type;
  }
  // For an address with nothing registered, the registration type answers 404 instead of the 400
  // the other types give.
  EXPECT_EQ(ts::post(port(), "/api/auth/resend-code", {{"email", other}, {"type", "registration"}}).status, 404);

  // With a reset pending, its code can be resent.
  signedUp(other);
  // After signedUp the account is confirmed, so this creates the only pending request for the
  // address, a reset.
  ASSERT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", other}, {"newPassword", "another-pass"}}).status, 200);
  EXPECT_EQ(ts::post(port(), "/api/auth/resend-code", {{"email", other}, {"type", "reset_password"}}).status, 200);
  EXPECT_EQ(service().lastMail(other).subject, "Your Nodara password reset code");
}

TEST_F(AuthTest, PasswordResetTakesEffectOnlyWithTheCode) {
  auto mail = email("reset");
  signedUp(mail, "old-password");
  // A reset for an address with no account answers 404.
  EXPECT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", email("ghost")}, {"newPassword", "new-password"}}).status,
            404);
  auto weak = ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "short"}});
  // The new password is validated by the same minimum-length rule as at registration.
  EXPECT_EQ(firstFieldError(weak, "newPassword"), "Password must be at least 8 characters long.");

  ASSERT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "new-password"}}).status, 200);
  // Until confirmed, the old password stays.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "old-password"}}).status, 200);
  // A registration code cannot confirm a reset.
  EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", service().lastCode(mail)}}).status, 400);
  // The code mailed by the reset request confirms it, and the answer carries a new session token.
  auto reset = ts::post(port(), "/api/auth/reset-password", {{"email", mail}, {"code", service().lastCode(mail)}});
  ASSERT_EQ(reset.status, 200) << reset.body;
  EXPECT_FALSE(reset.json().value("token", "").empty());
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "old-password"}}).status, 401);
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "new-password"}}).status, 200);
  // The reset code is single use, like registration codes.
  EXPECT_EQ(ts::post(port(), "/api/auth/reset-password", {{"email", mail}, {"code", service().lastCode(mail)}}).status, 400);
}

TEST_F(AuthTest, TokensMustBePresentValidAndUntampered) {
  auto token = signedUp(email("tamper"));
  EXPECT_EQ(ts::get(port(), "/api/user/profile", ts::bearer(token)).status, 200);
  // The first dot ends the header, so dot + 5 falls inside the payload segment.
  auto dot = token.find('.');
  auto forged = token;
  // Writes 'B' over an 'A' and 'A' over anything else, so the character always changes and the
  // signature no longer matches.
  forged[dot + 5] = forged[dot + 5] == 'A' ? 'B' : 'A';
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{
           {}, ts::bearer(forged), ts::bearer("abc.def.ghi"), {{"Authorization", "Basic " + token}}}) {
    auto r = ts::get(port(), "/api/user/profile", headers);
    EXPECT_EQ(r.status, 401);
    // Every refusal must carry a readable error message.
    EXPECT_FALSE(errorOf(r).empty());
  }
}

TEST_F(AuthTest, ChangingPasswordAndSignInEmailNeedTheCurrentPassword) {
  auto mail = email("account");
  auto token = signedUp(mail, "first-password");
  auto r = ts::post(port(), "/api/auth/change-password", {{"currentPassword", "not-it"}, {"newPassword", "second-password"}},
                    ts::bearer(token));
  EXPECT_EQ(r.status, 403);  // never 401: that would sign the client out
  EXPECT_EQ(errorOf(r), "Current password is incorrect.");
  // nullptr becomes JSON null, which is a validation error (400) rather than a wrong password
  // (403).
  r = ts::post(port(), "/api/auth/change-password", {{"currentPassword", nullptr}, {"newPassword", "second-password"}},
               ts::bearer(token));
  EXPECT_EQ(r.status, 400);
  r = ts::post(port(), "/api/auth/change-password",
               {{"currentPassword", "first-password"}, {"newPassword", "second-password"}}, ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  token = r.json().value("token", "");  // the change ended the earlier session
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "second-password"}}).status, 200);

  auto moved = email("moved");
  // A wrong current password is refused with 403 here too.
  r = ts::post(port(), "/api/auth/update-native-email", {{"newEmail", moved}, {"currentPassword", "wrong"}}, ts::bearer(token));
  EXPECT_EQ(r.status, 403);
  r = ts::post(port(), "/api/auth/update-native-email", {{"newEmail", moved}, {"currentPassword", "second-password"}},
               ts::bearer(token));
  ASSERT_EQ(r.status, 200) << r.body;
  // The confirmation code goes to the new address, not the old one.
  EXPECT_EQ(service().lastMail(moved).subject, "Confirm your new Nodara sign-in email");
  // The old address keeps working until the new one is confirmed.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "second-password"}}).status, 200);
  // The new address is confirmed through verify-email, using the code mailed to it.
  auto v = ts::post(port(), "/api/auth/verify-email", {{"email", moved}, {"code", service().lastCode(moved)}});
  ASSERT_EQ(v.status, 200) << v.body;
  EXPECT_EQ(claimsOf(v.json()["token"])["email"], moved);
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", moved}, {"password", "second-password"}}).status, 200);
  // Once confirmed, the old address no longer signs in.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "second-password"}}).status, 401);
}

TEST_F(AuthTest, EachRegistrationOfAnUnconfirmedAddressKeepsItsOwnCodeAndPassword) {
  // Someone registers the address a moment before or after its owner: the code the
  // owner's mailbox confirms decides which request becomes the account.
  for (const bool ownerFirst : {true, false}) {
    auto mail = email(ownerFirst ? "owner-first" : "owner-second");
    std::string ownerCode, otherCode;
    // Runs the owner's registration first or second, depending on ownerFirst.
    for (const bool owner : {ownerFirst, !ownerFirst}) {
      ASSERT_EQ(registerAccount(mail, owner ? "owner-password" : "squatter-password").status, 200);
      (owner ? ownerCode : otherCode) = service().lastCode(mail);
    }
    if (ownerCode == otherCode) continue;  // one chance in a million
    auto v = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", ownerCode}});
    ASSERT_EQ(v.status, 200) << v.body;
    EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "owner-password"}}).status, 200)
        << (ownerFirst ? "a later registration replaced the owner's password" : "the owner's password was lost");
    EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "squatter-password"}}).status, 401);
    // The other request can no longer make or change the account.
    EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", otherCode}}).status, 400);
    // Once the address is an account, registering it again is a conflict.
    auto again = registerAccount(mail, "squatter-password");
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "owner-password"}}).status, 200);
  }
}

TEST_F(AuthTest, AnUnconfirmedRegistrationSignsInToTheCodeStepOnlyWithItsOwnPassword) {
  auto mail = email("waiting");
  ASSERT_EQ(registerAccount(mail, "first-password").status, 200);
  // A second registration of an unconfirmed address is still accepted.
  ASSERT_EQ(registerAccount(mail, "second-password").status, 200);
  for (const char* password : {"first-password", "second-password"}) {
    auto r = ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", password}});
    // Either pending password leads to the code step.
    EXPECT_EQ(r.status, 403) << password << ": " << r.body;
    EXPECT_EQ(errorOf(r), "email_not_verified") << password;
  }
  // A password matching neither pending registration is refused with 401.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "third-password"}}).status, 401);
}

TEST_F(AuthTest, EachPasswordResetRequestKeepsItsOwnCodeAndPassword) {
  auto mail = email("two-resets");
  signedUp(mail, "old-password");
  ASSERT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "first-new"}}).status, 200);
  auto firstCode = service().lastCode(mail);
  ASSERT_EQ(ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "second-new"}}).status, 200);
  auto secondCode = service().lastCode(mail);
  // With equal codes, it would be unclear which request the code confirms.
  if (firstCode == secondCode) GTEST_SKIP() << "both requests drew the same code";
  auto r = ts::post(port(), "/api/auth/reset-password", {{"email", mail}, {"code", firstCode}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "first-new"}}).status, 200);
  // Confirming the first request leaves the second request's password unused.
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "second-new"}}).status, 401);
}

TEST_F(AuthTest, WrongGuessesEndTheCodeTheyWereMeantForNotEveryRequestOfTheAddress) {
  auto mail = email("guessed-at");
  ASSERT_EQ(registerAccount(mail, "older-password").status, 200);
  auto older = service().lastCode(mail);
  ASSERT_EQ(registerAccount(mail, "newer-password").status, 200);
  auto newer = service().lastCode(mail);
  // Starts at "000000" and raises the first digit until it differs from both codes: if older is
  // "000000" and newer is "100000", the guess becomes "200000". At most two steps are needed.
  std::string wrong = "000000";
  while (wrong == older || wrong == newer) wrong[0]++;
  // Five wrong guesses; their answers are ignored.
  for (int i = 0; i < 5; ++i) ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", wrong}});
  // The test expects the guesses to have spent the newer request's code.
  auto spent = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", newer}});
  EXPECT_EQ(errorOf(spent), "Too many wrong attempts. Please request a new code.") << spent.body;
  // The older request's code must remain usable.
  auto kept = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", older}});
  ASSERT_EQ(kept.status, 200) << "the guesses ended the older request too: " << kept.body;
  EXPECT_EQ(ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", "older-password"}}).status, 200);
}

class CodeExpiryTest : public ServiceTest {
protected:
  // The 1200 ms sleep in the test must outlast the code lifetime set by --code-ttl 1.
  static void SetUpTestSuite() { startService({"--code-ttl", "1"}); }
};

TEST_F(CodeExpiryTest, AnExpiredCodeIsRefused) {
  auto mail = email("late");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto code = service().lastCode(mail);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto r = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", code}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "This code has expired. Please request a new one.");
}


class SmtpTest : public ServiceTest {
protected:
  // The fake server starts first, so its URL can be passed to the service.
  static void SetUpTestSuite() {
    smtp_ = std::make_unique<ts::FakeSmtp>();
    startService({"--smtp", smtp_->url(), "--smtp-plaintext-loopback", "yes", "--mail-from",
                  "Nodara <accounts@nodara.test>"});
  }
  // The service is stopped before the fake SMTP server is released, so the server outlives the
  // process that mails through it.
  static void TearDownTestSuite() {
    ServiceTest::TearDownTestSuite();
    smtp_.reset();
  }
  // A static member, so one fake server serves the whole suite.
  static inline std::unique_ptr<ts::FakeSmtp> smtp_;
};

TEST_F(SmtpTest, CodesAreMailedThroughSmtp) {
  auto mail = email("smtp");
  ASSERT_EQ(registerAccount(mail).status, 200);
  auto sent = smtp_->messages();
  ASSERT_EQ(sent.size(), 1u);
  // The envelope sender carries only the bracketed address; the display name of --mail-from is not
  // part of it.
  EXPECT_EQ(sent[0].from, "<accounts@nodara.test>");
  EXPECT_EQ(sent[0].to, std::vector<std::string>{"<" + mail + ">"});
  EXPECT_NE(sent[0].data.find("Subject: Your Nodara verification code"), std::string::npos);
  std::smatch m;
  // Expects the code on its own line, indented by four spaces: "\n    123456\n" captures 123456.
  std::regex code("\n    ([0-9]{6})\n");
  ASSERT_TRUE(std::regex_search(sent[0].data, m, code)) << sent[0].data;
  EXPECT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", m[1].str()}}).status, 200);
}
