// A code mail the mail server refuses: the caller hears so, and nothing the
// mail was meant to confirm is left half made.
#include <regex>

#include "fixture.hpp"
#include "support/fake_smtp.hpp"

class MailFailureTest : public ServiceTest {
protected:
  static void SetUpTestSuite() {
    smtp_ = std::make_unique<ts::FakeSmtp>();
    startService({"--smtp", smtp_->url(), "--smtp-plaintext-loopback", "yes", "--mail-from",
                  "Nodara <accounts@nodara.test>"});
  }
  static void TearDownTestSuite() {
    ServiceTest::TearDownTestSuite();
    smtp_.reset();
  }
  void TearDown() override { smtp_->refuseRecipients(""); }

  // The code of the newest mail the SMTP server accepted for `to`; "" when none.
  static std::string codeMailedTo(const std::string& to) {
    std::string code;
    std::regex line("\n    ([0-9]{6})\n");
    for (const auto& m : smtp_->messages()) {
      std::smatch found;
      if (m.to == std::vector<std::string>{"<" + to + ">"} && std::regex_search(m.data, found, line)) code = found[1];
    }
    return code;
  }
  static size_t mailsTo(const std::string& to) {
    size_t n = 0;
    for (const auto& m : smtp_->messages()) n += m.to == std::vector<std::string>{"<" + to + ">"};
    return n;
  }
  static ts::Reply login(const std::string& mail, const std::string& password) {
    return ts::post(port(), "/api/auth/login", {{"email", mail}, {"password", password}});
  }

  static constexpr const char* kNotSent = "The email could not be sent. Please try again later.";
  static inline std::unique_ptr<ts::FakeSmtp> smtp_;
};

TEST_F(MailFailureTest, ARefusedCodeMailIsAnsweredAsSuchAndNothingIsDelivered) {
  auto fresh = email("bounced");
  auto known = email("known");
  ASSERT_EQ(registerAccount(known, "old-password").status, 200);
  ASSERT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", known}, {"code", codeMailedTo(known)}}).status, 200);

  smtp_->refuseRecipients("550 5.1.1 mailbox unavailable");
  const struct {
    const char* label;
    ts::Reply reply;
  } cases[] = {
      {"registration", registerAccount(fresh, "first-password")},
      {"password reset", ts::post(port(), "/api/auth/forgot-password", {{"email", known}, {"newPassword", "new-password"}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, 502) << c.label << ": " << c.reply.body;
    EXPECT_EQ(errorOf(c.reply), kNotSent) << c.label;
  }
  smtp_->refuseRecipients("");
  EXPECT_EQ(mailsTo(fresh), 0u);
  EXPECT_EQ(mailsTo(known), 1u) << "only the registration code was mailed";
  // The reset was never confirmed: the old password still signs in.
  EXPECT_EQ(login(known, "old-password").status, 200);
}

// A refused mail must leave nothing of the request behind: no unconfirmed account holding the
// address and its password, no pending code that nobody received.
TEST_F(MailFailureTest, ARegistrationWhoseCodeCannotBeMailedLeavesNoAccount) {
  auto mail = email("bounced");
  smtp_->refuseRecipients("550 5.1.1 mailbox unavailable");
  auto r = registerAccount(mail, "first-password");
  EXPECT_EQ(r.status, 502) << r.body;
  EXPECT_EQ(errorOf(r), kNotSent);
  EXPECT_EQ(mailsTo(mail), 0u);

  // No account: a sign-in is a plain wrong login (not "verify your e-mail"), and there is nothing to resend.
  smtp_->refuseRecipients("");
  EXPECT_EQ(login(mail, "first-password").status, 401);
  EXPECT_EQ(ts::post(port(), "/api/auth/resend-code", {{"email", mail}, {"type", "registration"}}).status, 404);
  EXPECT_EQ(mailsTo(mail), 0u);

  // Once mail flows again the address registers normally, with the password given then.
  ASSERT_EQ(registerAccount(mail, "second-password").status, 200);
  auto v = ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", codeMailedTo(mail)}});
  ASSERT_EQ(v.status, 200) << v.body;
  EXPECT_EQ(login(mail, "second-password").status, 200);
  EXPECT_EQ(login(mail, "first-password").status, 401);
}

TEST_F(MailFailureTest, APasswordResetWhoseCodeCannotBeMailedLeavesNothingPending) {
  auto mail = email("reset-bounced");
  ASSERT_EQ(registerAccount(mail, "old-password").status, 200);
  ASSERT_EQ(ts::post(port(), "/api/auth/verify-email", {{"email", mail}, {"code", codeMailedTo(mail)}}).status, 200);

  smtp_->refuseRecipients("554 5.7.1 relay refused");
  auto r = ts::post(port(), "/api/auth/forgot-password", {{"email", mail}, {"newPassword", "new-password"}});
  EXPECT_EQ(r.status, 502) << r.body;
  EXPECT_EQ(errorOf(r), kNotSent);

  smtp_->refuseRecipients("");
  auto resend = ts::post(port(), "/api/auth/resend-code", {{"email", mail}, {"type", "reset_password"}});
  EXPECT_EQ(resend.status, 400) << resend.body;
  EXPECT_EQ(errorOf(resend), "There is no pending request for this email. Please start again.");
  EXPECT_EQ(login(mail, "old-password").status, 200);
  EXPECT_EQ(mailsTo(mail), 1u) << "only the registration code was mailed";
}
