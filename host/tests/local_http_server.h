/*
 * Parses one request per accepted socket into a Request and hands it, with the raw descriptor, to
 * the Handler, which writes the reply itself, typically with response() and send_all(). The
 * constructor binds, listens and starts the accept thread. Each connection thread is stored under
 * the mutex so the destructor can join them all after closing the listener ends the accept loop.
 * requests_seen counts only requests that were read completely.
 */
#pragma once
// A small HTTP/1.1 server on a loopback port chosen by the system, one thread
// per connection, for tests of the HTTP plug-in. Each request is answered by
// the handler; the connection then closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nodara::host::testing_http {

struct Request {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Writes the answer on the socket; returns normally when done (or the client left).
using Handler = std::function<void(const Request&, int socket)>;

inline bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE. A
    // zero or negative result stops the loop and reports false.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

inline std::string response(int status, const std::string& reason, const std::string& body,
                            const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  // Content-Length comes from body.size(), so a body "ok" gives Content-Length: 2. Connection:
  // close matches the socket being closed after one request.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
  return out + "\r\n" + body;
}

class LocalHttpServer {
 public:
  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    // The address was bound with port 0 so the system picks one, and getsockname reads back which
    // port it chose.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accepter_ = std::thread([this] { accept_loop(); });
  }
  ~LocalHttpServer() {
    // stopping_ is set before the listener is shut down, so the accept4 that fails because of the
    // shutdown ends the loop instead of being retried.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    accepter_.join();
    // Connection threads are joined only after the accept thread has ended, so no new thread can
    // be added while they are joined.
    std::lock_guard lock(mutex_);
    for (auto& t : connections_) t.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests_seen() const { return seen_; }
  bool stopping() const { return stopping_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // A failed accept ends the loop only during shutdown; otherwise it is retried.
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] {
        Request request;
        if (read_request(fd, request)) {
          // Counted only after the whole request arrived, so a client that drops early is not
          // counted.
          ++seen_;
          handler_(request, fd);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      });
    }
  }

  static bool read_request(int fd, Request& request) {
    std::string data;
    char chunk[65536];
    size_t header_end;
    // Reads until the blank line that ends the headers. Body bytes that arrive in the same chunk
    // stay in data and become the start of the body.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      data.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const size_t space = first.find(' ');
    request.method = first.substr(0, space);
    // The target is the text between the first and last spaces of the request line, so "GET /a b
    // HTTP/1.1" gives "/a b".
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    // Each pass starts at a CRLF and takes the text up to the next one. A line without a colon is
    // skipped, and a repeated header keeps its last value.
    for (size_t at = line_end; at != std::string::npos && at < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        request.headers[name] = value;
      }
      at = next;
    }
    request.body = data.substr(header_end + 4);
    // Without Content-Length no body is awaited. Otherwise reading stops once at least that many
    // bytes are held, and any extra bytes stay in the body.
    const size_t expected = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    while (request.body.size() < expected) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      request.body.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> seen_{0};
  std::thread accepter_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace nodara::host::testing_http
