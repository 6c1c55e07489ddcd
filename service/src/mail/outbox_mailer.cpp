/*
 * Writes each mail as a text file in one folder, and builds the mails that carry one-time codes.
 * The constructor creates the folder. `send` names the file from a millisecond stamp, a
 * process-wide counter and the cleaned recipient, writes headers and body to a `.tmp` file, and
 * then renames it to `.eml`. `codeMail` picks a subject and an opening sentence from the purpose
 * and adds the code and its lifetime.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "mail/mailer.hpp"
#include "util/clock.hpp"

namespace nodara::svc {
namespace {

// Keeps file names portable and free of path separators whatever the address holds.
std::string safeName(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '.' ||
              c == '-' || c == '_' || c == '+';
    out.push_back(ok ? c : '_');
  }
  // Every byte outside the allowed set becomes '_', so "a/b@x" gives "a_b@x", and the name is cut
  // to 100 characters.
  return out.substr(0, 100);
}

class OutboxMailer final : public Mailer {
public:
  explicit OutboxMailer(std::string dir) : dir_(std::move(dir)) { std::filesystem::create_directories(dir_); }

  void send(const Mail& mail) override {
    static std::atomic<unsigned> seq{0};
    char stamp[40];
    // The stamp is the time padded to 13 digits and the counter modulo 1000000 padded to 6 digits
    // (nowMs 5 and counter 42 give "0000000000005-000042"). Names therefore sort by time, and two
    // mails written in the same millisecond still get different names.
    std::snprintf(stamp, sizeof stamp, "%013lld-%06u", static_cast<long long>(nowMs()), seq.fetch_add(1) % 1000000);
    auto base = std::filesystem::path(dir_) / (std::string(stamp) + "-" + safeName(mail.to));
    auto tmp = base;
    tmp += ".tmp";
    {
      // The stream lives in its own block so the file is closed before the rename.
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << "To: " << oneLine(mail.to) << "\n"
          << "Subject: " << oneLine(mail.subject) << "\n";
      // A Code line is written only when the mail carries a code.
      if (!mail.code.empty()) out << "Code: " << mail.code << "\n";
      out << "\n" << mail.body;
      // Keeps a non-empty body ending in a newline, so the file ends on a complete line.
      if (!mail.body.empty() && mail.body.back() != '\n') out << "\n";
      out.flush();
      if (!out) throw std::runtime_error("cannot write mail to the outbox " + dir_);
    }
    // A reader never sees a half-written mail.
    auto final = base;
    final += ".eml";
    // `std::filesystem::rename` throws on failure, so `send` throws whenever the mail did not
    // reach its final name.
    std::filesystem::rename(tmp, final);
  }

private:
  std::string dir_;
};

}  // namespace

std::unique_ptr<Mailer> makeOutboxMailer(std::string dir) { return std::make_unique<OutboxMailer>(std::move(dir)); }

Mail codeMail(const std::string& to, const std::string& purpose, const std::string& code, std::int64_t ttlMinutes) {
  Mail m;
  m.to = to;
  m.code = code;
  std::string what;
  // Any purpose not listed here, including an empty one, gets the account-verification wording.
  if (purpose == "reset_password") {
    m.subject = "Your Nodara password reset code";
    what = "Use this code to confirm your new Nodara password:";
  } else if (purpose == "update_email") {
    m.subject = "Confirm your new Nodara sign-in email";
    what = "Use this code to confirm this address as your Nodara sign-in email:";
  } else if (purpose == "link_native") {
    m.subject = "Confirm your Nodara sign-in email";
    what = "Use this code to add email and password sign-in to your Nodara account:";
  } else {
    m.subject = "Your Nodara verification code";
    what = "Use this code to verify your email address and finish creating your Nodara account:";
  }
  // With code "123456" and ttlMinutes 15, the indented code line is followed by "The code expires
  // in 15 minutes and can be used once.".
  m.body = what + "\n\n    " + code + "\n\nThe code expires in " + std::to_string(ttlMinutes) +
           " minutes and can be used once. If you did not ask for it, you can ignore this email.\n";
  return m;
}

}  // namespace nodara::svc
