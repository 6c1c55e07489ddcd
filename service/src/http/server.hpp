#pragma once
// The HTTP listener: Beast sessions on the I/O threads, handlers dispatched to
// where their Work says, event streams handed to the hub.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "events/hub.hpp"
#include "events/sse_session.hpp"
#include "http/client_address.hpp"
#include "http/client_slots.hpp"
#include "http/cors.hpp"
#include "http/router.hpp"
#include "util/worker_pool.hpp"

namespace nodara::svc {

class HttpSession;

struct ServerParts {
  Router& router;
  Handler fallback;  // non-API paths (the web interface); may be empty
  CorsPolicy& cors;
  Hub& hub;
  WorkerPool& workers;
  WorkerPool& hashers;
  // Loads a stream's replay (runs on the worker pool).
  std::function<std::vector<Event>(const std::optional<std::string>& userId, std::int64_t afterId)> backlog;
  int maxStreamsPerUser = 16;
  ClientAddresses clients{{}};
  // Per client address (the key rate limits use); connections from a trusted
  // proxy are not counted, their streams count against the forwarded client.
  int maxConnectionsPerClient = 256;
  int maxStreamsPerClient = 128;
};

class Server {
public:
  Server(boost::asio::io_context& ioc, ServerParts parts);
  // Binds and starts accepting; answers the bound port.
  unsigned short listen(const std::string& host, unsigned short port);
  // Stops accepting, closes event streams and idle connections; requests in
  // flight finish and their connections close after the answer.
  void shutdown();
  std::size_t openSessions();
  // Before the io_context goes away.
  void closeAcceptor() { acceptor_.reset(); }

  // Used by sessions.
  ServerParts& parts() { return parts_; }
  bool stopping() const { return stopping_; }
  void track(const std::shared_ptr<HttpSession>& s);
  void untrack(HttpSession* s);
  ClientSlots& streamSlots() { return *streamSlots_; }

private:
  void accept();

  boost::asio::io_context& ioc_;
  ServerParts parts_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::shared_ptr<ClientSlots> connectionSlots_, streamSlots_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions_;
};

}  // namespace nodara::svc
