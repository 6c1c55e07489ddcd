/*
 * Sends each mail through libcurl's SMTP upload, using a new easy handle on every call. `send`
 * builds the whole message in memory: headers kept on one line, then the body with each LF turned
 * into CRLF. `readCb` then hands curl that message chunk by chunk from the `Upload` cursor.
 * `envelope` turns the configured sender and the recipient into the bracketed addresses that SMTP
 * MAIL FROM and RCPT TO take.
 */
#include <curl/curl.h>

#include <cstring>
#include <stdexcept>

#include "mail/mailer.hpp"
#include "util/random.hpp"

namespace nodara::svc {
namespace {

// "<addr>" for the SMTP envelope, from "Name <addr>" or a bare address.
std::string envelope(const std::string& s) {
  auto lt = s.find('<'), gt = s.find('>');
  std::string out(1, '<');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
    out.append(s, lt + 1, gt - lt - 1);
  } else {
    out.append(s);
  }
  out.push_back('>');
  return out;
}

// The message text, plus how many bytes of it curl has already read.
struct Upload {
  std::string data;
  std::size_t pos = 0;
};

std::size_t readCb(char* buf, std::size_t size, std::size_t n, void* user) {
  auto* up = static_cast<Upload*>(user);
  // Copies at most what curl's buffer holds. Once pos reaches the end this returns 0, which tells
  // curl the upload is complete.
  std::size_t len = std::min(size * n, up->data.size() - up->pos);
  std::memcpy(buf, up->data.data() + up->pos, len);
  up->pos += len;
  return len;
}

class SmtpMailer final : public Mailer {
public:
  SmtpMailer(std::string url, std::string from, bool allowPlaintext)
      : url_(std::move(url)), from_(std::move(from)), allowPlaintext_(allowPlaintext) {}

  void send(const Mail& mail) override {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("cannot start an SMTP session");
    Upload up;
    // Each header value goes through `oneLine` before it is joined with CRLF, so a value cannot
    // start a new header.
    up.data = "From: " + oneLine(from_) + "\r\nTo: " + oneLine(mail.to) + "\r\nSubject: " + oneLine(mail.subject) +
              "\r\nMessage-ID: <" + randomHex(16) + "@nodara>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (char c : mail.body) {
      if (c == '\n') up.data += "\r\n";
      else up.data.push_back(c);
    }
    // The recipient list must stay alive until `curl_easy_perform` returns. It is freed right
    // after, before any throw.
    curl_slist* rcpt = curl_slist_append(nullptr, envelope(mail.to).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    const std::string from = envelope(from_);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCb);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Never fall back to plain text silently: codes and addresses would cross the network readable.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(allowPlaintext_ ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The whole transfer is capped at 30 seconds. NOSIGNAL stops libcurl from using signals for
    // timeouts, which matters when `send` runs on worker threads.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    // The handle and the list are released on both success and failure, before the result is
    // checked.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    // curl's message names the failure, never the URL's credentials.
    if (rc != CURLE_OK) throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(rc));
  }

private:
  std::string url_, from_;
  bool allowPlaintext_;
};

}  // namespace

std::unique_ptr<Mailer> makeSmtpMailer(std::string url, std::string from, bool allowPlaintext) {
  return std::make_unique<SmtpMailer>(std::move(url), std::move(from), allowPlaintext);
}

}  // namespace nodara::svc
