#pragma once
// A TCP relay on a loopback port in front of a real server (the database), which a
// test can make go silent: connections stay open but nothing passes either way,
// and new ones are accepted and then ignored, as with a server that hangs.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace testing_support {

class TcpRelay {
public:
  TcpRelay(std::string targetHost, unsigned short targetPort)
      : target_(boost::asio::ip::make_address(targetHost), targetPort),
        acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        port_(acceptor_.local_endpoint().port()) {
    thread_ = std::thread([this] { acceptLoop(); });
  }
  ~TcpRelay() {
    stop_ = true;
    // The accept blocks; one connection wakes it to see the stop.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(ioc_);
    poke.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
    thread_.join();
    dropAll();
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  unsigned short port() const { return port_; }

  // Nothing passes any more; connections are kept open (and new ones accepted) without an answer.
  void goSilent() { silent_ = true; }
  // Passes traffic again. Connections that went silent are cut, as a server
  // restart would: the client must notice and connect afresh.
  void resume() {
    dropAll();
    silent_ = false;
  }

private:
  struct Pair {
    explicit Pair(boost::asio::io_context& ioc) : client(ioc), server(ioc) {}
    boost::asio::ip::tcp::socket client, server;
    std::vector<std::thread> pumps;
  };

  void acceptLoop() {
    while (!stop_) {
      auto pair = std::make_shared<Pair>(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(pair->client, ec);
      if (stop_) return;
      if (ec) continue;
      std::lock_guard lock(mu_);
      if (!silent_) {
        pair->server.connect(target_, ec);
        if (ec) {
          pair->client.close(ec);
          continue;
        }
        pair->pumps.emplace_back([this, pair] { pump(pair->client, pair->server); });
        pair->pumps.emplace_back([this, pair] { pump(pair->server, pair->client); });
      }
      pairs_.push_back(pair);
    }
  }

  void pump(boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to) {
    char buf[16384];
    for (;;) {
      boost::system::error_code ec;
      auto n = from.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      // While silent, what arrives is swallowed: it never reaches the other side.
      if (silent_) continue;
      boost::asio::write(to, boost::asio::buffer(buf, n), ec);
      if (ec) break;
    }
    boost::system::error_code ignored;
    to.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }

  void dropAll() {
    std::list<std::shared_ptr<Pair>> old;
    {
      std::lock_guard lock(mu_);
      old.swap(pairs_);
    }
    for (auto& p : old) {
      boost::system::error_code ec;
      p->client.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      p->server.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      for (auto& t : p->pumps) t.join();
      p->client.close(ec);
      p->server.close(ec);
    }
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::endpoint target_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_;
  std::atomic<bool> stop_{false}, silent_{false};
  std::mutex mu_;
  std::list<std::shared_ptr<Pair>> pairs_;
  std::thread thread_;
};

}  // namespace testing_support
