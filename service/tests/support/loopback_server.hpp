#pragma once
// A TCP server on a loopback port for fake peers: it accepts one connection at a
// time on its own thread and hands each to `serve`.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <thread>

namespace testing_support {

class LoopbackServer {
public:
  using Serve = std::function<void(boost::asio::ip::tcp::socket&)>;

  explicit LoopbackServer(Serve serve)
      : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        port_(acceptor_.local_endpoint().port()),
        serve_(std::move(serve)) {
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    // The accept blocks; one connection wakes it to see the stop.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(ioc_);
    poke.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  unsigned short port() const { return port_; }

private:
  void run() {
    while (!stop_) {
      boost::asio::ip::tcp::socket sock(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(sock, ec);
      if (ec || stop_) continue;
      serve_(sock);
    }
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_;
  Serve serve_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace testing_support
