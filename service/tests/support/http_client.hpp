/*
 * Sends requests to a local service from tests and reads the answers. request() opens a new
 * loopback connection for each call, writes one HTTP/1.1 request, reads one full response into a
 * Reply and then shuts the socket down; get, post and bearer only fill in its arguments. Reply
 * keeps header names in lower case, so header() must be asked with lower-case names. EventStream
 * keeps one raw socket open, sends its request by hand, splits the response head off at the first
 * blank line, and then collects body bytes by polling until a text appears or the server closes.
 */
#pragma once
// A small blocking HTTP/1.1 client for tests, plus a reader for event streams.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace testing_support {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  // Parsing with exceptions turned off yields a discarded value for a body that is not JSON, so a
  // test can check is_discarded() instead of catching an exception.
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& n) const {
    // A missing header gives "", the same answer as a header that is present but empty.
    auto it = headers.find(n);
    return it == headers.end() ? "" : it->second;
  }
};

inline Reply request(unsigned short port, http::verb method, const std::string& target, const std::string& body = {},
                     const std::map<std::string, std::string>& headers = {}) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  // The connect is synchronous and has no expiry; only the write and read below are bounded.
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // Each step runs with a 30 s expiry (only asynchronous operations honour it), so a service
  // that never answers fails the test instead of hanging it.
  auto bounded = [&](auto start, const char* what) {
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(30));
    start([&ec](beast::error_code e, std::size_t) { ec = e; });
    // The previous run() left the io_context stopped; without restart() the next run() would
    // return at once and the handler would never run.
    ioc.restart();
    ioc.run();
    if (ec) throw beast::system_error(ec, std::string(what) + " " + target);
  };
  http::request<http::string_body> req(method, target, 11);
  req.set(http::field::host, "127.0.0.1");
  // Caller headers are set after this, so they can replace the content type.
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Sets the length headers to match the body, so the server can tell where the request ends.
  req.prepare_payload();
  bounded([&](auto done) { http::async_write(stream, req, done); }, "sending");
  beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  // Allows bodies up to 64 MiB; a larger body makes the read fail and throw.
  parser.body_limit(64 * 1024 * 1024);
  bounded([&](auto done) { http::async_read(stream, buf, parser, done); }, "reading the answer to");
  Reply r;
  auto& res = parser.get();
  r.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // If a header name is repeated, the map keeps only its last value.
    r.headers[name] = std::string(f.value());
  }
  r.body = res.body();
  beast::error_code ec;
  // Errors are ignored because the connection is never used again.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return r;
}

inline Reply get(unsigned short port, const std::string& target, const std::map<std::string, std::string>& h = {}) {
  return request(port, http::verb::get, target, {}, h);
}
inline Reply post(unsigned short port, const std::string& target, const nlohmann::json& body,
                  const std::map<std::string, std::string>& h = {}) {
  // The JSON is serialised with dump(), and the body is non-empty, so request() adds the JSON
  // content type.
  return request(port, http::verb::post, target, body.dump(), h);
}
inline std::map<std::string, std::string> bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

// An open event stream; reads until a text shows up (or a generous deadline passes,
// so a broken service fails the test instead of hanging it).
class EventStream {
public:
  EventStream(unsigned short port, const std::string& target, const std::map<std::string, std::string>& headers = {})
      : socket_(ioc_) {
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    req += "\r\n";
    net::write(socket_, net::buffer(req));
    // Waits (20 s by default) for the end of the head; the bytes read so far may already include
    // some of the body.
    waitFor("\r\n\r\n");
    auto end = received_.find("\r\n\r\n");
    // head_ keeps the status line and headers without the blank line, and received_ keeps only the
    // body bytes after it.
    head_ = received_.substr(0, end);
    received_.erase(0, end + 4);
  }

  const std::string& head() const { return head_; }
  // "HTTP/1.1 " is 9 characters, so the status digits start at offset 9: "HTTP/1.1 200 OK" gives
  // 200.
  int status() const { return std::stoi(head_.substr(9, 3)); }

  // True once `text` has arrived in the stream body.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The whole body is searched on each pass, so a text split across two reads is still found;
    // nothing is consumed, so a text seen earlier matches again.
    while (received_.find(text) == std::string::npos) {
      // The search runs before this check, so a text that arrived just before the close still
      // returns true.
      if (std::chrono::steady_clock::now() > deadline || closed_) return false;
      readSome(deadline);
    }
    return true;
  }
  // True once the server closed the connection.
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) readSome(deadline);
    return closed_;
  }
  const std::string& received() const { return received_; }

private:
  void readSome(std::chrono::steady_clock::time_point deadline) {
    char buf[4096];
    // In non-blocking mode read_some returns would_block at once, so waits poll in 5 ms steps up
    // to their deadline.
    socket_.non_blocking(true);
    boost::system::error_code ec;
    auto n = socket_.read_some(net::buffer(buf), ec);
    if (ec == net::error::would_block) {
      if (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    // Any other error, including end of file when the server closes, marks the stream closed, and
    // later waits stop reading.
    if (ec) {
      closed_ = true;
      return;
    }
    received_.append(buf, n);
  }

  net::io_context ioc_;
  tcp::socket socket_;
  std::string received_, head_;
  bool closed_ = false;
};

}  // namespace testing_support
