// The HTTP plug-in against a real server on loopback: redirects are followed by
// hand (so every hop is checked) up to a fixed number of hops, with the method
// rules browsers use; the method is validated; a transfer can be cancelled in flight.
#include "plugins/http_plugin.h"
#include "plugin_test_support.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>

#include <cerrno>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace nodara::host {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using testing_support::Answer;
using testing_support::call;
using testing_support::start;

// One thread per connection. Routes:
//   /r/N        302 to /r/N+1 until N reaches 50, then 200 "end N"
//   /see-other  303, /found 302, /temporary 307, all to /echo
//   /echo       200 "METHOD:body"
//   /hold       200 with part of a body, then waits for the client to hang up
class TestServer {
 public:
  TestServer() : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~TestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    boost::system::error_code ec;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);  // wakes the blocking accept
    accept_thread_.join();
    for (auto& t : connections_) t.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // Waits (bounded) until a /hold request is being answered, or its client hung up.
  bool wait_holding() { return wait([this] { return holding_; }); }
  bool wait_hung_up() { return wait([this] { return hung_up_; }); }

 private:
  template <typename Predicate>
  bool wait(Predicate ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), ready);
  }
  void set(bool& flag) {
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    changed_.notify_all();
  }

  void accept_loop() {
    for (;;) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!ec) connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(tcp::socket socket) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, ec);
    if (ec) return;
    const std::string target(request.target());
    http::response<http::string_body> response(http::status::ok, 11);
    auto redirect = [&](http::status status, const std::string& location) {
      response.result(status);
      response.set(http::field::location, location);
    };
    if (target.starts_with("/r/")) {
      const int n = std::stoi(target.substr(3));
      if (n < 50) redirect(http::status::found, "/r/" + std::to_string(n + 1));
      else response.body() = "end " + std::to_string(n);
    } else if (target == "/see-other") {
      redirect(http::status::see_other, "/echo");
    } else if (target == "/found") {
      redirect(http::status::found, "/echo");
    } else if (target == "/temporary") {
      redirect(http::status::temporary_redirect, "/echo");
    } else if (target == "/echo") {
      response.body() = std::string(request.method_string()) + ":" + request.body();
    } else if (target == "/hold") {
      return hold(socket);
    } else {
      response.result(http::status::not_found);
    }
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, ec);
  }

  // Sends headers and a first part of a long body, then reads until the client closes.
  void hold(tcp::socket& socket) {
    boost::system::error_code ec;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\nfirst part";
    net::write(socket, net::buffer(head), ec);
    set(holding_);
    timeval limit{30, 0};  // a client that never hangs up fails the test instead of holding it
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    // A client that closes with data unread resets the connection instead of ending it.
    auto n = ::recv(socket.native_handle(), &byte, 1, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) set(hung_up_);
  }

  net::io_context io_;
  tcp::acceptor acceptor_;
  std::thread accept_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::thread> connections_;
  bool stopping_ = false, holding_ = false, hung_up_ = false;
};

class HttpPluginTest : public ::testing::Test {
 protected:
  // fetch + send; answers send's answer (status, url, …) or the first error.
  Answer request(Json args) {
    Answer fetched = call(plugin, "fetch", args);
    if (!fetched.ok) return fetched;
    Answer sent = call(plugin, "send", {{"rid", fetched.value["rid"]}});
    if (!sent.ok) return sent;
    Answer body = call(plugin, "read_body", {{"rid", fetched.value["rid"]}});
    EXPECT_TRUE(body.ok) << body.error();
    sent.value["body"] = decode(body.value.value("body", ""));
    return sent;
  }
  static std::string decode(const std::string& base64) {
    std::string out;
    int bits = 0, value = 0;
    for (char c : base64) {
      auto pos = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
      if (pos == std::string_view::npos) break;
      value = (value << 6) | static_cast<int>(pos);
      if ((bits += 6) >= 8) out.push_back(static_cast<char>((value >> (bits -= 8)) & 0xff));
    }
    return out;
  }
  std::string url(const std::string& path) const { return server.origin() + path; }

  TestServer server;
  boost::asio::thread_pool pool{2};
  HttpPlugin plugin{pool, UrlScope::parse({}, {server.origin()})};
};

TEST_F(HttpPluginTest, TenRedirectsAreFollowedAndTheEleventhIsRefused) {
  const struct {
    int start;
    bool followed;
  } cases[] = {{40, true}, {39, false}, {0, false}};
  for (const auto& c : cases) {
    Answer a = request({{"url", url("/r/" + std::to_string(c.start))}});
    if (c.followed) {
      ASSERT_TRUE(a.ok) << c.start << ": " << a.error();
      EXPECT_EQ(a.value["url"], url("/r/50"));
      EXPECT_EQ(a.value["body"], "end 50");
    } else {
      EXPECT_FALSE(a.ok) << "started at /r/" << c.start << " and got " << a.value.dump();
      EXPECT_EQ(a.error(), "request failed: too many redirects") << c.start;
    }
  }
}

TEST_F(HttpPluginTest, RedirectsChangeTheMethodTheWayBrowsersDo) {
  const std::string payload = "cGF5bG9hZA==";  // "payload"
  const struct {
    std::string path, method, expected;
  } cases[] = {
      {"/see-other", "POST", "GET:"},        // 303: always a GET without the body
      {"/see-other", "PUT", "GET:"},
      {"/found", "POST", "GET:"},            // 302 after POST: GET, as browsers do
      {"/found", "PUT", "PUT:payload"},
      {"/temporary", "POST", "POST:payload"},  // 307 keeps method and body
  };
  for (const auto& c : cases) {
    Answer a = request({{"url", url(c.path)}, {"method", c.method}, {"body", payload}});
    ASSERT_TRUE(a.ok) << c.path << " " << c.method << ": " << a.error();
    EXPECT_EQ(a.value["url"], url("/echo")) << c.path;
    EXPECT_EQ(a.value["body"], c.expected) << c.method << " " << c.path;
  }
}

TEST_F(HttpPluginTest, OnlyPlainMethodNamesAreSent) {
  for (const char* method : {"GET\r\nX-Injected: 1", "PO ST", "", "G(T", "GET /other HTTP/1.1"}) {
    Answer a = call(plugin, "fetch", {{"url", url("/echo")}, {"method", method}});
    EXPECT_FALSE(a.ok) << "method '" << method << "' was accepted";
    EXPECT_EQ(a.error(), "invalid argument 'method' for http.fetch: expected an HTTP method name") << method;
  }
  Answer patched = request({{"url", url("/echo")}, {"method", "patch"}});
  ASSERT_TRUE(patched.ok) << patched.error();
  EXPECT_EQ(patched.value["body"], "PATCH:");
}

TEST_F(HttpPluginTest, CancellingATransferInFlightEndsItAndHangsUp) {
  Answer fetched = call(plugin, "fetch", {{"url", url("/hold")}});
  ASSERT_TRUE(fetched.ok) << fetched.error();
  const Json rid = fetched.value["rid"];
  auto sending = start(plugin, "send", {{"rid", rid}});
  ASSERT_TRUE(server.wait_holding()) << "the request never reached the server";
  EXPECT_FALSE(sending.ready()) << "the transfer ended before it was cancelled";

  Answer cancelled = call(plugin, "cancel", {{"rid", rid}});
  EXPECT_TRUE(cancelled.ok) << cancelled.error();
  Answer sent = sending.get();
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.error(), "request cancelled");
  EXPECT_TRUE(server.wait_hung_up()) << "the connection stayed open after the cancel";
  // The request is gone: its body cannot be read any more.
  EXPECT_EQ(call(plugin, "read_body", {{"rid", rid}}).error(), "no HTTP request with rid " + rid.dump());
}

}  // namespace
}  // namespace nodara::host
