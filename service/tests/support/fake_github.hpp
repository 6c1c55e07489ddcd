#pragma once
// A stand-in for GitHub's OAuth and user API on loopback: the authorize page
// approves at once and redirects back with a code.
#include <atomic>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/loopback_server.hpp"

namespace testing_support {

class FakeGithub {
public:
  struct Account {
    long long id = 4242;
    std::string login = "octocat";
    std::string name = "Octo Cat";
    std::string email = "octocat@example.com";
    std::string scope = "repo,read:user,user:email";
  };

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // The account the next sign-in returns.
  void setAccount(Account a) {
    std::lock_guard lock(mu_);
    account_ = std::move(a);
  }
  int tokenExchanges() const { return exchanges_; }

private:
  void serveConnection(boost::asio::ip::tcp::socket& sock) {
    namespace http = boost::beast::http;
    boost::system::error_code ec;
    boost::beast::flat_buffer buf;
    for (;;) {
      http::request<http::string_body> req;
      http::read(sock, buf, req, ec);
      if (ec) break;
      auto res = handle(req);
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      http::write(sock, res, ec);
      if (ec || !req.keep_alive()) break;
    }
  }

  static std::map<std::string, std::string> query(const std::string& target) {
    std::map<std::string, std::string> out;
    auto q = target.find('?');
    if (q == std::string::npos) return out;
    std::string rest = target.substr(q + 1);
    size_t i = 0;
    while (i <= rest.size()) {
      auto amp = rest.find('&', i);
      auto pair = rest.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
      auto eq = pair.find('=');
      if (eq != std::string::npos) out[pair.substr(0, eq)] = decode(pair.substr(eq + 1));
      if (amp == std::string::npos) break;
      i = amp + 1;
    }
    return out;
  }
  static std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i] == '+' ? ' ' : s[i]);
      }
    }
    return out;
  }

  boost::beast::http::response<boost::beast::http::string_body> handle(
      const boost::beast::http::request<boost::beast::http::string_body>& req) {
    namespace http = boost::beast::http;
    http::response<http::string_body> res(http::status::ok, 11);
    res.set(http::field::content_type, "application/json");
    std::string target(req.target());
    std::string path = target.substr(0, target.find('?'));
    Account a;
    {
      std::lock_guard lock(mu_);
      a = account_;
    }
    if (path == "/login/oauth/authorize") {
      auto q = query(target);
      res.result(http::status::found);
      res.set(http::field::location, q["redirect_uri"] + "?code=fake-code-" + std::to_string(++codes_) +
                                         "&state=" + q["state"]);
    } else if (path == "/login/oauth/access_token") {
      ++exchanges_;
      auto form = query("?" + req.body());
      if (form["client_secret"] != "test-secret" || form["code"].rfind("fake-code-", 0) != 0) {
        res.body() = R"({"error":"bad_verification_code"})";
      } else {
        res.body() = nlohmann::json{{"access_token", "gho_fake"}, {"scope", a.scope}, {"token_type", "bearer"}}.dump();
      }
    } else if (path == "/user" && req[http::field::authorization] == "Bearer gho_fake") {
      res.body() = nlohmann::json{{"id", a.id}, {"login", a.login}, {"name", a.name},
                                  {"avatar_url", "https://avatars.example/" + a.login}}
                       .dump();
    } else if (path == "/user/emails" && req[http::field::authorization] == "Bearer gho_fake") {
      res.body() = nlohmann::json::array({{{"email", a.email}, {"primary", true}, {"verified", true}}}).dump();
    } else {
      res.result(http::status::not_found);
      res.body() = R"({"message":"Not Found"})";
    }
    return res;
  }

  std::mutex mu_;
  Account account_;
  int codes_ = 0;
  std::atomic<int> exchanges_{0};
  // Last: its thread stops before the state it serves from goes away.
  LoopbackServer server_{[this](boost::asio::ip::tcp::socket& s) { serveConnection(s); }};
};

}  // namespace testing_support
