#pragma once
// A stand-in for GitHub's OAuth and user API on loopback: the authorize page
// approves at once and redirects back with a code. Each code exchange issues a
// token of its own for the account signed in at that moment; the user API
// answers only for tokens issued and not revoked, and lists each account's
// repositories 100 to a page as GitHub does.
#include <algorithm>
#include <atomic>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>
#include <optional>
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
  // The access token the last code exchange handed out.
  std::string lastIssuedToken() {
    std::lock_guard lock(mu_);
    return lastToken_;
  }
  // Every token of this account stops working, as when the person revokes the app.
  void revokeTokensOf(long long accountId) {
    std::lock_guard lock(mu_);
    for (const auto& [token, account] : issued_)
      if (account.id == accountId) revoked_.insert(token);
  }
  // The repositories `GET /user/repos` lists for an account, as GitHub's objects.
  void setRepos(long long accountId, std::vector<nlohmann::json> repos) {
    std::lock_guard lock(mu_);
    repos_[accountId] = std::move(repos);
  }
  // The Authorization headers of the repository list and user calls so far.
  std::vector<std::string> apiAuthorizations() {
    std::lock_guard lock(mu_);
    return apiAuthorizations_;
  }
  // The next user API calls answer this status (0: answer normally).
  void failApiWith(int status) { failApiWith_ = status; }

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
        std::lock_guard lock(mu_);
        lastToken_ = "gho_fake_" + std::to_string(a.id) + "_" + std::to_string(exchanges_.load());
        issued_[lastToken_] = a;
        res.body() = nlohmann::json{{"access_token", lastToken_}, {"scope", a.scope}, {"token_type", "bearer"}}.dump();
      }
    } else if (path.rfind("/user", 0) == 0) {
      std::string auth(req[http::field::authorization]);
      std::optional<Account> owner;
      {
        std::lock_guard lock(mu_);
        apiAuthorizations_.push_back(auth);
        auto it = auth.rfind("Bearer ", 0) == 0 ? issued_.find(auth.substr(7)) : issued_.end();
        if (it != issued_.end() && !revoked_.count(it->first)) owner = it->second;
      }
      if (int failure = failApiWith_; failure != 0) {
        res.result(static_cast<http::status>(failure));
        res.body() = R"({"message":"Service unavailable"})";
      } else if (!owner) {
        res.result(http::status::unauthorized);
        res.body() = R"({"message":"Bad credentials"})";
      } else if (path == "/user") {
        res.body() = nlohmann::json{{"id", owner->id}, {"login", owner->login}, {"name", owner->name},
                                    {"avatar_url", "https://avatars.example/" + owner->login}}
                         .dump();
      } else if (path == "/user/emails") {
        res.body() = nlohmann::json::array({{{"email", owner->email}, {"primary", true}, {"verified", true}}}).dump();
      } else if (path == "/user/repos") {
        auto q = query(target);
        std::size_t perPage = q.count("per_page") ? std::stoul(q["per_page"]) : 30;
        std::size_t page = q.count("page") ? std::stoul(q["page"]) : 1;
        perPage = std::min<std::size_t>(perPage, 100);
        std::lock_guard lock(mu_);
        const auto& all = repos_[owner->id];
        auto out = nlohmann::json::array();
        for (std::size_t i = (page - 1) * perPage; i < all.size() && i < page * perPage; ++i) out.push_back(all[i]);
        res.body() = out.dump();
      } else {
        res.result(http::status::not_found);
        res.body() = R"({"message":"Not Found"})";
      }
    } else {
      res.result(http::status::not_found);
      res.body() = R"({"message":"Not Found"})";
    }
    return res;
  }

  std::mutex mu_;
  Account account_;
  std::string lastToken_;
  std::map<std::string, Account> issued_;
  std::set<std::string> revoked_;
  std::map<long long, std::vector<nlohmann::json>> repos_;
  std::vector<std::string> apiAuthorizations_;
  std::atomic<int> failApiWith_{0};
  int codes_ = 0;
  std::atomic<int> exchanges_{0};
  // Last: its thread stops before the state it serves from goes away.
  LoopbackServer server_{[this](boost::asio::ip::tcp::socket& s) { serveConnection(s); }};
};

}  // namespace testing_support
