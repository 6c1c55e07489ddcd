#pragma once
#include <memory>
#include <string>

namespace nodara::svc {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
  std::string code;  // the one-time code the mail carries, if any
};

class Mailer {
public:
  virtual ~Mailer() = default;
  // Throws on failure.
  virtual void send(const Mail& mail) = 0;
};

// One file per mail in a folder (see service/README.md for the format).
std::unique_ptr<Mailer> makeOutboxMailer(std::string dir);
// Sends through an SMTP server with libcurl.
// TLS is required (STARTTLS on smtp://, implicit on smtps://) unless allowPlaintext,
// which the settings permit only for a server on this machine.
std::unique_ptr<Mailer> makeSmtpMailer(std::string url, std::string from, bool allowPlaintext = false);

// A header value on one line, so a crafted subject or address cannot add headers.
inline std::string oneLine(const std::string& s) {
  std::string out;
  for (char c : s) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  return out;
}

// The mails the service sends.
Mail codeMail(const std::string& to, const std::string& purpose, const std::string& code, std::int64_t ttlMinutes);

}  // namespace nodara::svc
