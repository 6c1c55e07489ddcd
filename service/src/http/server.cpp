/*
 * Accepts TCP connections and runs one HttpSession per connection on its own strand. The session
 * reads a request with a size-limited parser, builds a Request, answers CORS preflights itself and
 * routes the rest. It runs the handler inline or on the worker or hashing pool, writes the answer
 * with security and CORS headers, then reads the next request, drains or closes. A handler's
 * stream response hands the socket to an SseSession. Server counts connections per client key,
 * tracks live sessions through weak pointers, and on shutdown stops accepting and closes idle
 * sessions.
 */
#include "http/server.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <optional>

namespace nodara::svc {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

// A larger body makes the read fail with body_limit, which onRead answers with 413.
constexpr std::size_t kBodyLimit = 1024 * 1024;
// Armed before each read; when it lapses, the read fails and the connection closes.
constexpr auto kIdleTimeout = std::chrono::seconds(75);

// Splits at the first '?'; pairs are '&'-separated and decoded with '+' as space.
// "/x?a=1&b&=2&a=3" gives path "/x", a="1" and b=""; the empty key is dropped, and because query
// is a std::map filled by emplace, a repeated key keeps its first value.
void splitTarget(std::string_view target, Request& req) {
  auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q == std::string_view::npos) return;
  auto rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    std::string key = percentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
    if (!key.empty()) req.query.emplace(std::move(key), std::move(value));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
}

// An ApiError becomes its own status and body; any other std::exception is logged with the method
// and path and answered with a generic 500, so its message never reaches the client.
template <class Call>
Response runHandler(const Call& h, Request& req) {
  try {
    return h(req);
  } catch (const ApiError& e) {
    return Response::json(e.status, e.body);
  } catch (const std::exception& e) {
    std::cerr << "error: " << http::to_string(req.method) << " " << req.path << ": " << e.what() << std::endl;
    return Response::error(500, "Internal server error.");
  }
}

}  // namespace

// Each pending operation captures shared_from_this, so a session lives while some read, write,
// drain or pool job still refers to it.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
  // slot: this connection's place among its client's; null when the client is
  // a trusted proxy (not counted) or, with `refused`, has no place left.
  HttpSession(tcp::socket socket, Server& server, ClientSlots::Slot slot, bool refused)
      : stream_(std::move(socket)), server_(server), slot_(std::move(slot)), refused_(refused) {}

  void run() {
    // Runs on the strand the socket was accepted on, as later completions and posted results do,
    // so session state is touched from one strand.
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->refused_) return self->read();
      // Answered at once rather than left waiting, so the client knows to back off.
      self->keepAlive_ = false;
      self->drainBeforeClose_ = true;
      Response r = Response::error(429, "Too many connections from this address.");
      r.headers.emplace_back("Retry-After", "1");
      self->write(std::move(r), http::verb::get, "");
    });
  }

  // Closes the connection if it waits for a request; a busy one closes after its answer.
  void closeIfIdle() {
    // Posted to the strand so reading_ is read where it is written; a session in the middle of a
    // request sees stopping() in write and read, and closes after answering.
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->reading_) {
        beast::error_code ec;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        self->stream_.close();
      }
    });
  }

  // Removes the weak entry the Server keeps for shutdown.
  ~HttpSession() { server_.untrack(this); }

private:
  void read() {
    // No new request is read once the server is stopping.
    if (server_.stopping()) return close();
    // A fresh parser for each request, since a beast parser handles one message; the head may be
    // at most 16 KiB.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(16 * 1024);
    reading_ = true;
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    reading_ = false;
    // Refusals a page may read too: they carry the CORS headers like any answer.
    if (ec == http::error::body_limit) {
      // Not kept alive, because the rest of the oversized body is still arriving. The Origin
      // parsed with the head lets a page read the 413, and passing POST stops write from clearing
      // the body as it does for HEAD.
      keepAlive_ = false;
      drainBeforeClose_ = true;
      std::string origin(parser_->get()[http::field::origin]);
      return write(Response::error(413, "Request body too large."), http::verb::post, allowedOrigin(origin));
    }
    if (ec == http::error::header_limit) {
      keepAlive_ = false;
      drainBeforeClose_ = true;  // the rest of the head is still coming: read it so the client sees the answer
      // Fields parsed before the limit was hit are in the message; the rest is still raw.
      std::string origin(parser_->get()[http::field::origin]);
      // An empty Origin here means it was not among the parsed fields, so the raw buffer is
      // searched.
      if (origin.empty()) origin = rawOrigin();
      return write(Response::error(431, "Request headers too large."), http::verb::get, allowedOrigin(origin));
    }
    // Timeouts, end of stream and malformed requests all end the connection without an answer.
    if (ec) return close();

    auto& msg = parser_->get();
    // Follows the request's HTTP version and Connection header.
    keepAlive_ = msg.keep_alive();
    auto req = std::make_shared<Request>();
    req->method = msg.method();
    splitTarget(msg.target(), *req);
    req->headers.reserve(8);
    for (const auto& f : msg) {
      std::string name(f.name_string());
      // Lower-cased because Request::header matches names exactly.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      req->headers.emplace_back(std::move(name), std::string(f.value()));
    }
    req->body = std::move(msg.body());
    beast::error_code addrEc;
    auto ep = stream_.socket().remote_endpoint(addrEc);
    // If the peer is already gone, remoteIp stays "", and clientAddress and keyOf both keep "" as
    // the key.
    if (!addrEc) req->remoteIp = ep.address().to_string();
    // X-Forwarded-For is read only when the peer is a trusted proxy; IPv6 clients are keyed by
    // their /64.
    req->clientKey = ClientAddresses::keyOf(server_.parts().clients.clientAddress(req->remoteIp, req->header("x-forwarded-for")));
    // The body has been moved out; read() builds a new parser for the next request.
    parser_.reset();
    dispatch(std::move(req));
  }

  std::string allowedOrigin(const std::string& origin) {
    // Only an allowed origin is echoed back; anything else gives "" and so no CORS headers.
    return server_.parts().cors.allowed(origin) ? origin : std::string();
  }

  // The Origin line among the unparsed rest of a head that was too large; the
  // parser has already taken the lines before it.
  std::string rawOrigin() {
    // Only the first 512 bytes of each line are looked at. A line starting with "origin:" in any
    // case gives its value with leading blanks removed, so "Origin:  app" yields "app".
    auto data = buffer_.cdata();
    std::string_view raw(static_cast<const char*>(data.data()), data.size());
    for (std::size_t start = 0; start < raw.size();) {
      auto line = raw.substr(start, std::min<std::size_t>(raw.size() - start, 512));
      auto next = raw.find('\n', start);
      start = next == std::string_view::npos ? raw.size() : next + 1;
      if (line.size() < 7) continue;
      std::string name(line.substr(0, 7));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name != "origin:") continue;
      auto end = line.find_first_of("\r\n");
      std::string value(line.substr(7, end == std::string_view::npos ? std::string_view::npos : end - 7));
      auto b = value.find_first_not_of(" \t");
      return b == std::string::npos ? std::string() : value.substr(b);
    }
    return {};
  }

  // Bodies must be JSON: a page can send a form or text/plain cross-site without
  // asking first, but never application/json.
  static bool acceptableBody(const Request& req) {
    // Bodyless requests, and methods other than POST, PUT and PATCH, are not checked.
    if (req.body.empty()) return true;
    if (req.method != http::verb::post && req.method != http::verb::put && req.method != http::verb::patch) return true;
    std::string type = req.header("content-type");
    // Parameters after ';' and trailing blanks are removed and case is folded, so
    // "Application/JSON; charset=utf-8" passes.
    type = type.substr(0, type.find(';'));
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto e = type.find_last_not_of(" \t");
    type = e == std::string::npos ? "" : type.substr(0, e + 1);
    return type == "application/json";
  }

  void dispatch(std::shared_ptr<Request> req) {
    auto& parts = server_.parts();
    const std::string origin = req->header("origin");
    const bool corsOk = parts.cors.allowed(origin);

    // Preflights are answered here for every path, before routing, so no route or policy sees
    // them. Allowed origins get the methods and headers the API accepts, which the browser may
    // cache for 600 seconds; any other origin gets 403.
    if (req->method == http::verb::options) {
      Response r;
      if (corsOk) {
        r.status = 204;
        r.contentType.clear();
        r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
        r.headers.emplace_back("Access-Control-Allow-Headers",
                               "Authorization, Content-Type, Last-Event-ID, Cache-Control, Accept");
        r.headers.emplace_back("Access-Control-Max-Age", "600");
      } else {
        r = Response::error(403, "Origin not allowed.");
      }
      return write(std::move(r), req->method, corsOk ? origin : "");
    }

    auto m = parts.router.match(*req);
    const Route* route = m.route;
    const Handler* fallback = nullptr;
    Work work = Work::Blocking;
    if (route) {
      work = route->work;
    } else if (m.pathKnown) {
      // The path exists for other methods, so the answer is 405 with an Allow header listing them,
      // e.g. "GET, DELETE".
      Response r = Response::error(405, "Method not allowed.");
      std::string allow;
      for (const auto& a : m.allowed) allow += (allow.empty() ? "" : ", ") + a;
      r.headers.emplace_back("Allow", allow);
      return write(std::move(r), req->method, corsOk ? origin : "");
    } else if (req->path.rfind("/api/", 0) != 0 && req->path != "/api" && parts.fallback) {
      fallback = &parts.fallback;
    } else {
      return write(Response::error(404, "Not found."), req->method, corsOk ? origin : "");
    }

    auto origin2 = corsOk ? origin : std::string();
    // Checked after routing, so unknown paths still answer 404 or 405, and before any handler
    // runs, the fallback included.
    if (!acceptableBody(*req)) {
      return write(Response::error(415, "Request bodies must be sent as application/json."), req->method, origin2);
    }
    const Router* router = &parts.router;
    // Captures only pointers into the server's parts, which the session reaches through server_.
    auto call = [router, route, fallback](Request& r) { return route ? router->run(*route, r) : (*fallback)(r); };
    // Inline handlers run on the strand and must not block.
    if (work == Work::Inline) {
      auto res = runHandler(call, *req);
      return finish(std::move(res), req, origin2);
    }
    auto& pool = work == Work::Hashing ? parts.hashers : parts.workers;
    // tryPost declines when the pool cannot take the job. The result is posted back to the strand,
    // so finish and write never run on a pool thread.
    bool queued = pool.tryPost([self = shared_from_this(), call, req, origin2]() mutable {
      auto res = std::make_shared<Response>(runHandler(call, *req));
      net::post(self->stream_.get_executor(),
                [self, res, req, origin2] { self->finish(std::move(*res), req, origin2); });
    });
    if (!queued) {
      // Waiting without end would only make every client slower; they retry instead.
      Response busy = Response::error(503, "The service is busy. Please try again in a moment.");
      busy.headers.emplace_back("Retry-After", "1");
      write(std::move(busy), req->method, origin2);
    }
  }

  void finish(Response res, const std::shared_ptr<Request>& req, const std::string& origin) {
    // A response that carries a stream turns the connection into an event stream instead of
    // getting a written answer.
    if (res.stream) return startStream(std::move(res), req, origin);
    write(std::move(res), req->method, origin);
  }

  void startStream(Response res, const std::shared_ptr<Request>& req, const std::string& origin) {
    auto& parts = server_.parts();
    // Shutdown has begun, so no new stream is opened.
    if (server_.stopping()) return write(Response::error(503, "The service is shutting down."), req->method, origin);
    // Streams are counted per client key apart from connections, and the connection slot stays
    // held as well.
    auto streamSlot = server_.streamSlots().take(req->clientKey);
    if (!streamSlot) {
      // The connection closes after this 429.
      keepAlive_ = false;
      Response r = Response::error(429, "Too many open streams from this address.");
      r.headers.emplace_back("Retry-After", "5");
      return write(std::move(r), req->method, origin);
    }
    auto wanted = res.stream;
    // The idle timeout no longer applies once the socket moves to the stream session.
    stream_.expires_never();
    // After this move the HttpSession holds no socket and has no pending operation, so it is
    // destroyed when its last reference goes.
    auto sse = std::make_shared<SseSession>(SseSession::Socket(std::move(stream_.socket())), parts.hub);
    // The stream now holds the connection: both places are given back when it closes.
    sse->hold(std::move(slot_));
    sse->hold(std::move(streamSlot));
    // The per-user cap is checked here, so a user over it is refused even when the address still
    // has room.
    if (!sse->subscribe(wanted->userId, parts.maxStreamsPerUser)) {
      // The socket moved into the stream session; answer through it and close.
      auto body = Response::error(429, "Too many open streams for this user.").body;
      std::string text = "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nConnection: close\r\n";
      if (!origin.empty()) text += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      auto* raw = sse.get();
      net::post(raw->executor(), [sse, text] { sse->sendAndClose(text); });
      return;
    }
    // Connection: close because the stream ends with the connection. X-Accel-Buffering: no asks a
    // proxy in front not to buffer events. ": connected" is an event-stream comment line that
    // clients ignore.
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache, no-store\r\n"
        "Connection: close\r\nX-Accel-Buffering: no\r\n";
    if (!origin.empty()) head += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
    head += "\r\n: connected\n\n";
    SseSession::BacklogLoader loader;
    // Replay happens only when the client resumes (lastEventId >= 0) and a backlog source is set;
    // otherwise loader stays empty.
    if (wanted->lastEventId >= 0 && parts.backlog) {
      auto* pool = &parts.workers;
      auto backlog = parts.backlog;
      loader = [pool, backlog, wanted](std::function<void(std::vector<Event>)> done) {
        // The backlog is read on the worker pool; a failure is logged and an empty list handed on,
        // so the stream still starts.
        pool->post([backlog, wanted, done = std::move(done)] {
          std::vector<Event> events;
          try {
            events = backlog(wanted->userId, wanted->lastEventId);
          } catch (const std::exception& e) {
            std::cerr << "error: loading events to resume a stream: " << e.what() << std::endl;
          }
          done(std::move(events));
        });
      };
    }
    // start runs on the stream session's executor with the head, the resume id and the loader.
    net::post(sse->executor(), [sse, head = std::move(head), resume = wanted->lastEventId, loader = std::move(loader)]() mutable {
      sse->start(std::move(head), resume, std::move(loader));
    });
  }

  void write(Response r, http::verb method, const std::string& origin) {
    // Always an HTTP/1.1 response; JSON answers are also marked no-store and every answer nosniff.
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
    if (!r.contentType.empty()) res->set(http::field::content_type, r.contentType);
    if (r.contentType.rfind("application/json", 0) == 0) res->set(http::field::cache_control, "no-store");
    // Uses insert rather than set, so a handler may send a header more than once.
    for (auto& [k, v] : r.headers) res->insert(k, v);
    res->set("X-Content-Type-Options", "nosniff");
    if (r.contentType.rfind("text/html", 0) == 0) {
      // No other site may frame our pages (a framed sign-in page could be clicked through).
      res->set("Content-Security-Policy", "frame-ancestors 'none'");
      res->set("X-Frame-Options", "DENY");
    }
    if (!origin.empty()) {
      res->set(http::field::access_control_allow_origin, origin);
      res->set(http::field::vary, "Origin");
    }
    // Keep-alive holds only while the request asked for it and the server is not stopping, so
    // shutdown closes busy connections after their answer.
    res->keep_alive(keepAlive_ && !server_.stopping());
    res->body() = std::move(r.body);
    // Content-Length is computed from the full body before a HEAD answer drops it, so HEAD reports
    // the GET length.
    res->prepare_payload();
    if (method == http::verb::head) res->body().clear();
    // Cleared so closeIfIdle cannot close a connection in the middle of a write.
    reading_ = false;
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      // After an early refusal the connection drains; on an error or without keep-alive it closes;
      // otherwise the next request is read.
      if (!ec && self->drainBeforeClose_) return self->drain();
      if (ec || !res->keep_alive()) return self->close();
      self->read();
    });
  }

  // After refusing a request early, reads (and drops) what the client still sends,
  // so it gets to read the answer instead of a reset connection.
  void drain() {
    beast::error_code ec;
    // Shutting the sending side tells the client the answer is complete, while its remaining data
    // is still read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Each read gets five seconds, and the connection closes once more than 32 MiB have been
    // thrown away.
    stream_.expires_after(std::chrono::seconds(5));
    // The prepared space is never committed, so every read reuses the same 16 KiB.
    auto space = buffer_.prepare(16 * 1024);
    stream_.async_read_some(space, [self = shared_from_this()](beast::error_code e, std::size_t n) {
      self->drained_ += n;
      if (e || self->drained_ > 32 * 1024 * 1024) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ec;
    // The send side is shut first for an orderly end; errors are ignored because the socket is
    // closed next anyway.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Server& server_;
  // Given back when the session is destroyed, unless it was moved into a stream session.
  ClientSlots::Slot slot_;
  const bool refused_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keepAlive_ = true;
  bool reading_ = false;
  bool drainBeforeClose_ = false;
  // Bytes thrown away by drain.
  std::size_t drained_ = 0;
};

// The ClientSlots are created with make_shared because take() calls shared_from_this.
Server::Server(net::io_context& ioc, ServerParts parts)
    : ioc_(ioc),
      parts_(std::move(parts)),
      acceptor_(std::in_place, ioc),
      connectionSlots_(std::make_shared<ClientSlots>(parts_.maxConnectionsPerClient)),
      streamSlots_(std::make_shared<ClientSlots>(parts_.maxStreamsPerClient)) {}

// Port 0 lets the OS choose, and the port actually bound is returned; a bad host or a port already
// in use throws.
unsigned short Server::listen(const std::string& host, unsigned short port) {
  tcp::endpoint ep(net::ip::make_address(host), port);
  acceptor_->open(ep.protocol());
  acceptor_->set_option(net::socket_base::reuse_address(true));
  acceptor_->bind(ep);
  acceptor_->listen(net::socket_base::max_listen_connections);
  accept();
  return acceptor_->local_endpoint().port();
}

void Server::accept() {
  // Each connection gets its own strand on ioc_.
  acceptor_->async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
    // operation_aborted means the acceptor was closed.
    if (stopping_ || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of file descriptors or similar: retry shortly instead of spinning.
      std::cerr << "accept: " << ec.message() << std::endl;
      auto timer = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](beast::error_code) {
        if (!stopping_) accept();
      });
      return;
    }
    // Turns off Nagle's algorithm; a failure here is ignored.
    socket.set_option(tcp::no_delay(true), ec);
    ClientSlots::Slot slot;
    bool refused = false;
    beast::error_code peerEc;
    auto peer = socket.remote_endpoint(peerEc);
    if (!peerEc) {
      // With an empty X-Forwarded-For this is just the canonical peer. Trusted proxies are not
      // counted, since they carry many clients, and a peer whose address cannot be read gets no
      // slot and is not refused.
      auto address = parts_.clients.clientAddress(peer.address().to_string(), "");
      if (!parts_.clients.trusted(address)) {
        // A refused connection still gets a session, which answers 429 and closes.
        slot = connectionSlots_->take(ClientAddresses::keyOf(address));
        refused = !slot;
      }
    }
    auto s = std::make_shared<HttpSession>(std::move(socket), *this, std::move(slot), refused);
    track(s);
    s->run();
    // Re-armed after each connection, so accepting goes on until the acceptor closes or the server
    // stops.
    accept();
  });
}

void Server::track(const std::shared_ptr<HttpSession>& s) {
  std::lock_guard lock(mu_);
  // Keyed by raw pointer; the map holds weak pointers, so the Server does not keep sessions alive.
  sessions_.emplace(s.get(), s);
}

void Server::untrack(HttpSession* s) {
  std::lock_guard lock(mu_);
  sessions_.erase(s);
}

std::size_t Server::openSessions() {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

void Server::shutdown() {
  // Set first so the accept handler and later reads see it.
  stopping_ = true;
  // The acceptor is closed on its own executor, which aborts the pending accept.
  net::post(acceptor_->get_executor(), [this] {
    beast::error_code ec;
    acceptor_->close(ec);
  });
  // Open event streams are ended through the hub.
  parts_.hub.closeAll();
  std::vector<std::shared_ptr<HttpSession>> live;
  {
    std::lock_guard lock(mu_);
    // Sessions are copied out under the lock and told to close after it is released. If dropping
    // these references destroys a session, its destructor's untrack, which locks mu_, then runs
    // after the lock is free.
    for (auto& [p, w] : sessions_)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) s->closeIfIdle();
}

}  // namespace nodara::svc
