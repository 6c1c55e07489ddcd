/*
 * Runs a one-connection-at-a-time SMTP dialogue on a LoopbackServer and records each mail a client
 * sends. serveConnection builds a Message from MAIL, RCPT and DATA and stores it under mu_ once
 * the ending dot arrives. Tests read the stored copies with messages(). refuseRecipients changes
 * how later RCPT commands are answered, including on connections that are already open.
 */
#pragma once
// A minimal SMTP server on loopback that accepts every mail and keeps it.
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace testing_support {

class FakeSmtp {
public:
  // The envelope sender, each accepted recipient, and the body lines, each ended with "\n".
  struct Message {
    std::string from, data;
    std::vector<std::string> to;
  };

  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<Message> messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }
  // Answers every recipient with `reply` (e.g. "550 5.1.1 mailbox unavailable") until
  // called with "", which accepts mail again.
  void refuseRecipients(std::string reply) {
    std::lock_guard lock(mu_);
    refusal_ = std::move(reply);
  }

private:
  // m builds up across commands on one connection, so several mails can be sent in one session.
  void serveConnection(boost::asio::ip::tcp::socket& s) {
    namespace net = boost::asio;
    boost::system::error_code ec;
    net::streambuf buf;
    // A write error is stored in ec, and the loop condition then ends the session.
    auto say = [&](const std::string& line) { net::write(s, net::buffer(line + "\r\n"), ec); };
    // read_until may buffer bytes past the line; getline takes only up to "\n", so the rest stays
    // in buf for the next call.
    auto readLine = [&](std::string& line) {
      net::read_until(s, buf, "\r\n", ec);
      if (ec) return false;
      std::istream in(&buf);
      std::getline(in, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    };
    say("220 fake ESMTP");
    Message m;
    std::string line;
    while (!ec && readLine(line)) {
      // Only the first four characters are compared, upper-cased, so "mail from:" also counts as
      // MAIL.
      std::string verb = line.substr(0, 4);
      for (auto& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (verb == "EHLO" || verb == "HELO") {
        say("250 fake");
      } else if (verb == "MAIL") {
        // Drops the ten characters of "MAIL FROM:" and keeps the address as sent, brackets
        // included.
        m.from = line.substr(10);
        say("250 OK");
      } else if (verb == "RCPT") {
        std::string refusal;
        {
          std::lock_guard lock(mu_);
          refusal = refusal_;
        }
        // A refused recipient gets the stored reply and is not added to m.to.
        if (!refusal.empty()) {
          say(refusal);
          continue;
        }
        // Drops the eight characters of "RCPT TO:".
        m.to.push_back(line.substr(8));
        say("250 OK");
      } else if (verb == "DATA") {
        say("354 go ahead");
        while (readLine(line) && line != ".") m.data += line + "\n";
        {
          std::lock_guard lock(mu_);
          messages_.push_back(m);
        }
        // Clears the envelope so the next mail on this connection starts empty.
        m = Message{};
        say("250 queued");
      } else if (verb == "QUIT") {
        say("221 bye");
        break;
      } else {
        say("250 OK");
      }
    }
  }

  std::mutex mu_;
  std::vector<Message> messages_;
  std::string refusal_;
  // Last: its thread stops before the mails it keeps go away.
  LoopbackServer server_{[this](boost::asio::ip::tcp::socket& s) { serveConnection(s); }};
};

}  // namespace testing_support
